import { invoke } from '../bridge.js';
import { getState, setState } from '../state.js';

export function openUpdate() {
  const url = getState().updateInfo?.url;
  if (url) invoke('open_update_url', { url }).catch(() => {});
}

export const dismissUpdate = () => setState({ updateDismissed: true });
