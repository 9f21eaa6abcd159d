// What the header's status chip, the model banner and the settings notice
// say, as plain functions of the page state.

// { text, look } with look '' (at rest), 'busy' or 'err'.
export function statusChip(s) {
  const status = s.engineStatus ?? { state: 'loading', message: null };
  const busy = s.detecting || s.redacting;
  let text;
  if (status.state === 'error') text = status.message || 'error';
  else if (s.redacting) text = 'redacting…';
  else if (s.detecting && s.progress && s.progress.total > 1)
    text = `detecting… ${Math.round((100 * s.progress.done) / s.progress.total)}%`;
  else if (s.detecting) text = 'detecting…';
  else text = status.state;
  const look = status.state === 'error' ? 'err' : busy ? 'busy' : '';
  return { text, look };
}

const MIB = 1048576;
export const megabytes = (bytes) => Math.round(bytes / MIB);

export function showModelBanner(s) {
  const status = s.engineStatus;
  return (
    status?.state === 'error' &&
    typeof status.message === 'string' &&
    status.message.includes('not installed') &&
    s.modelStatus != null &&
    !s.modelStatus.installed
  );
}

// The banner's text and button while the models are missing.
export function modelBanner(s) {
  const { received = 0, total = 0 } = s.modelStatus ?? {};
  if (s.modelDownloading) {
    const percent = total > 0 ? Math.round((100 * received) / total) : 0;
    return {
      text: `Downloading the detection model… ${percent}% (${megabytes(received)} / ${megabytes(total)} MB)`,
      button: 'Pause',
    };
  }
  return {
    text: `The PII detection model (${megabytes(total)} MB) needs a one-time download.`,
    button: received > 0 ? 'Resume download' : 'Download',
  };
}

// Shown while the stored settings could not be read: the desktop program
// then keeps usage statistics and update checks off until they are saved.
export function settingsNotice(s) {
  if (!s.settingsUnreadable) return null;
  return 'Your saved settings could not be read. Usage statistics and update checks stay off until you save your settings.';
}
