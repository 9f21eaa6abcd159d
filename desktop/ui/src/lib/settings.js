// The five stored settings as the page holds them (terms as the text the user
// types, one term a line) and as the desktop program stores them.

export const SETTINGS_DEFAULTS = {
  dpi: 200,
  audit: false,
  termsText: '',
  analytics: true,
  checkUpdates: true,
};

export const SETTINGS_FIELDS = Object.keys(SETTINGS_DEFAULTS);

export const DPI_CHOICES = [
  [150, '150 dpi (smaller files)'],
  [200, '200 dpi (default)'],
  [300, '300 dpi (print quality)'],
];

// An absent switch counts as on, an absent resolution as 200.
export function fieldsFromAnswer(answer) {
  const a = answer ?? {};
  return {
    dpi: typeof a.dpi === 'number' ? a.dpi : 200,
    audit: a.audit === true,
    termsText: Array.isArray(a.terms) ? a.terms.join('\n') : '',
    analytics: a.analytics !== false,
    checkUpdates: a.checkUpdates !== false,
  };
}

// Cut at line feeds; trimming takes a carriage return with it, so terms typed
// with either line end come out the same. One-character lines are dropped.
export function termsFromText(text) {
  return (text ?? '')
    .split('\n')
    .map((t) => t.trim())
    .filter((t) => t.length > 1);
}

export function settingsPayload(fields) {
  return {
    dpi: fields.dpi,
    audit: fields.audit,
    terms: termsFromText(fields.termsText),
    analytics: fields.analytics,
    checkUpdates: fields.checkUpdates,
  };
}

// A stored answer that arrives after the user already changed some fields
// fills only the fields the user left alone.
export function mergeAnswer(current, answer, edited) {
  const stored = fieldsFromAnswer(answer);
  const out = {};
  for (const k of SETTINGS_FIELDS) out[k] = edited.has(k) ? current[k] : stored[k];
  return out;
}
