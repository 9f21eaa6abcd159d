// Which files the page agrees to open, and the filter its file dialogs offer.
// The list is the page's own: a listed file that the reader still cannot
// handle fails later with the reader's text.

export const ACCEPTED_EXTENSIONS = [
  'pdf', 'docx', 'txt', 'md', 'csv', 'log', 'png', 'jpg', 'jpeg', 'bmp', 'tif', 'tiff', 'webp',
];

export const DOCUMENTS_FILTER = { name: 'Documents', extensions: ACCEPTED_EXTENSIONS };

// Everything after the last dot of the whole path (a dot in a folder name
// counts too), lower-cased; a path without a dot is its own extension.
export function extensionOf(path) {
  const dot = path.lastIndexOf('.');
  return (dot < 0 ? path : path.slice(dot + 1)).toLowerCase();
}

// The open-error text for a path the page refuses, or null when it may open.
export function refusalOf(path) {
  const ext = extensionOf(path);
  return ACCEPTED_EXTENSIONS.includes(ext) ? null : `unsupported file type: .${ext}`;
}
