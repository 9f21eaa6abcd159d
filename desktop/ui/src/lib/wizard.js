// The setup wizard's download items and what it derives from them. There is
// one item, the detection models, built from the page's model status.

export const MODEL_ITEM = {
  id: 'model',
  title: 'Detection models',
  blurb: 'Finds personal data in text and reads the text in scans and images. One download, then it works offline.',
};

// The wizard counts decimal megabytes (the model banner counts binary ones).
export function downloadItems(modelStatus, modelDownloading) {
  const known = modelStatus != null;
  return [{
    ...MODEL_ITEM,
    size: known ? `${Math.round(modelStatus.total / 1e6)} MB` : '…',
    installed: known ? Boolean(modelStatus.installed) : false,
    downloading: Boolean(modelDownloading),
    progress: known && modelStatus.total !== 0 ? modelStatus.received / modelStatus.total : null,
  }];
}

export function percentText(item) {
  return item.progress == null ? '…' : `${Math.round(item.progress * 100)}%`;
}

export function summarize(items) {
  return {
    running: items.some((i) => i.downloading),
    missing: items.filter((i) => !i.installed && !i.downloading),
    allInstalled: items.every((i) => i.installed),
    downloadingItem: items.find((i) => i.downloading) ?? null,
  };
}

export function primaryLabel(step, items) {
  if (step === 2) return 'Open Marlowick Nuvrel';
  const s = summarize(items);
  return step === 1 && s.missing.length > 0 && !s.running ? 'Download and continue' : 'Continue';
}

export function cardStateText(item) {
  if (item.installed) return 'Installed';
  if (item.downloading) return percentText(item);
  return `${item.size} · click to download`;
}

export function cardDisabled(item, items) {
  return item.installed || item.downloading || items.some((i) => i !== item && i.downloading);
}

export function readyNote(items) {
  const s = summarize(items);
  if (s.downloadingItem) {
    return `Downloading ${s.downloadingItem.title}: ${percentText(s.downloadingItem)}. It keeps going after you close this.`;
  }
  if (!s.allInstalled && s.missing.length > 0) {
    return `${s.missing[0].title} is not downloaded yet. Marlowick Nuvrel offers it again when you need it, or from Settings.`;
  }
  return null;
}
