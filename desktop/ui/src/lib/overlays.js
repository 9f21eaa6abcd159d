// The page's overlays from the top down: the set-up wizard, the overlay of a
// required update, the settings dialog. Only the topmost one can be used;
// everything under it is inert.
import { updateNotice } from './update.js';

export const LAYERS = ['wizard', 'update', 'settings', 'page'];

export function topOverlay(s) {
  if (s.showWizard) return 'wizard';
  if (updateNotice(s.updateInfo, s.updateDismissed) === 'required') return 'update';
  if (s.settingsOpen) return 'settings';
  return null;
}

// Whether `layer` lies under the topmost overlay.
export function covered(s, layer) {
  const top = topOverlay(s);
  return top !== null && LAYERS.indexOf(top) < LAYERS.indexOf(layer);
}
