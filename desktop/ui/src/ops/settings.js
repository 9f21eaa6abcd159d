// The settings dialog's own operations: saving, closing, and the MCP section.
import { invoke } from '../bridge.js';
import { setState, getState, sendSettings, asText } from '../state.js';
import { copyText } from './clipboard.js';
import { topOverlay } from '../lib/overlays.js';

export function saveSettings() {
  sendSettings().then(
    () => setState({ settingsOpen: false }),
    () => {},
  );
}

// Never under another overlay: the header's button is inert then, and this
// holds for any other way in.
export function openSettings() {
  if (topOverlay(getState()) === null) setState({ settingsOpen: true });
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

// Runs one of the Claude Desktop commands; a refusal shows as the section's
// message. Answers whether it went through.
async function claudeCommand(name) {
  setState({ mcpMessage: '' });
  try {
    await invoke(name);
    return true;
  } catch (e) {
    setState({ mcpMessage: asText(e) });
    return false;
  }
}

export async function connectClaude() {
  if (!(await claudeCommand('mcp_add_claude'))) return;
  await loadMcpInfo();
  setState({ mcpMessage: 'Added. Restart Claude Desktop and the tools appear automatically.' });
}

export async function disconnectClaude() {
  if (await claudeCommand('mcp_remove_claude')) loadMcpInfo();
}

export async function copySnippet() {
  const snippet = getState().mcpInfo?.snippet;
  if (!snippet) return;
  const ok = await copyText(snippet);
  setState({ mcpMessage: ok ? 'Copied.' : 'Copy failed. Select the snippet text and copy it manually.' });
}
