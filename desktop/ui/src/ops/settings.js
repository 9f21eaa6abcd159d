// The settings dialog's own operations: saving, closing, and the MCP section.
import { invoke } from '../bridge.js';
import { setState, getState, sendSettings, asText } from '../state.js';
import { copyText } from './clipboard.js';

export function saveSettings() {
  sendSettings().then(
    () => setState({ settingsOpen: false }),
    () => {},
  );
}

export const closeSettings = () => setState({ settingsOpen: false });
export const replayWizard = () => setState({ settingsOpen: false, showWizard: true });
export const settingsOpened = () => invoke('settings_opened').catch(() => {});

export function loadMcpInfo() {
  return invoke('mcp_info').then(
    (info) => setState({ mcpInfo: info }),
    () => setState({ mcpInfo: null }),
  );
}

export async function connectClaude() {
  setState({ mcpMessage: '' });
  try {
    await invoke('mcp_add_claude');
  } catch (e) {
    setState({ mcpMessage: asText(e) });
    return;
  }
  await loadMcpInfo();
  setState({ mcpMessage: 'Added. Restart Claude Desktop and the tools appear automatically.' });
}

export async function disconnectClaude() {
  setState({ mcpMessage: '' });
  try {
    await invoke('mcp_remove_claude');
  } catch (e) {
    setState({ mcpMessage: asText(e) });
    return;
  }
  loadMcpInfo();
}

export async function copySnippet() {
  const snippet = getState().mcpInfo?.snippet;
  if (!snippet) return;
  const ok = await copyText(snippet);
  setState({ mcpMessage: ok ? 'Copied.' : 'Copy failed. Select the snippet text and copy it manually.' });
}
