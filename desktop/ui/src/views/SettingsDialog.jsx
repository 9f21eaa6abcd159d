import { useState, useEffect, useRef } from 'preact/hooks';
import { useDialog } from '../components/useDialog.js';
import { DPI_CHOICES, SETTINGS_FIELDS } from '../lib/settings.js';
import { setField, setState } from '../state.js';
import {
  saveSettings, closeSettings, replayWizard, settingsOpened, loadMcpInfo, connectClaude, disconnectClaude, copySnippet,
} from '../ops/settings.js';

function McpSection({ info, message }) {
  let body;
  if (!info || info.exe == null) {
    body = <p class="mcp-hint">The MCP server (nuvrel-mcp) was not found next to the app.</p>;
  } else {
    body = (
      <>
        <div class="mcp-row">
          {info.claudeConfigured ? (
            <>
              <span class="mcp-tag">connected to Claude Desktop</span>
              <button onClick={disconnectClaude}>Disconnect</button>
            </>
          ) : (
            <>
              <button disabled={!info.claudeInstalled} onClick={connectClaude}>Connect to Claude Desktop</button>
              {!info.claudeInstalled && <span class="mcp-hint">Claude Desktop not found; use the config below</span>}
            </>
          )}
        </div>
        <details class="mcp-section">
          <summary>Using Claude Code or another MCP client? Get the config</summary>
          <pre class="snippet">{info.snippet}</pre>
          <button onClick={copySnippet}>Copy config</button>
        </details>
      </>
    );
  }
  return (
    <div class="mcp">
      <b>AI agents (MCP)</b>
      <p class="mcp-hint">Marlowick Nuvrel doubles as an MCP server, so Claude and other AI agents can detect and redact personal information in documents through it. Everything still runs locally on this PC.</p>
      {body}
      {message && <p class="mcp-hint mcp-message">{message}</p>}
    </div>
  );
}

// The modal over the page's own settings values. Closing it without saving
// puts back what the fields showed when it opened.
export function SettingsDialog({ app: s, inert }) {
  const [opened] = useState(() => Object.fromEntries(SETTINGS_FIELDS.map((k) => [k, s[k]])));
  useEffect(() => {
    loadMcpInfo();
    settingsOpened();
  }, []);
  const dismiss = () => {
    setState(opened);
    closeSettings();
  };
  const box = useRef(null);
  useDialog(box, dismiss);
  const replay = () => {
    setState(opened);
    replayWizard();
  };
  // Switches take their value on click, not on change: WebKit can run a
  // render (say, the MCP section arriving) between the click that flips the
  // box and its change event, and that render puts the old value back.
  const check = (key) => (ev) => setField(key, ev.currentTarget.checked);
  return (
    <div class="modal-backdrop" inert={inert} onClick={(ev) => ev.target === ev.currentTarget && dismiss()}>
      <div class="modal" role="dialog" aria-modal="true" tabindex="-1" ref={box}>
        <h2>Settings</h2>
        <label class="field">
          <span class="label">Redacted PDF page quality</span>
          <select value={String(s.dpi)} onChange={(ev) => setField('dpi', Number(ev.currentTarget.value))}>
            {!DPI_CHOICES.some(([v]) => v === s.dpi) && <option value={String(s.dpi)} hidden />}
            {DPI_CHOICES.map(([v, text]) => <option value={String(v)}>{text}</option>)}
          </select>
        </label>
        <label class="field row-field">
          <input type="checkbox" checked={s.audit} onClick={check('audit')} />
          <span>Write an audit CSV next to each redacted file <small class="muted">(lists what was redacted — contains the PII)</small></span>
        </label>
        <label class="field">
          <span class="label">Always-redact terms <small class="muted">(one per line; applied when a document is opened)</small></span>
          <textarea
            rows={6}
            placeholder={'ACME Corporation\nJane Doe'}
            value={s.termsText}
            onInput={(ev) => setField('termsText', ev.currentTarget.value)}
          />
        </label>
        <div class="field">
          <button onClick={replay}>Replay the setup wizard</button>
        </div>
        <label class="field row-field">
          <input type="checkbox" checked={s.checkUpdates} onClick={check('checkUpdates')} />
          <span>Automatically check for updates <small class="muted">Looks for a newer version when the app starts and shows a notice. Nothing installs on its own.</small></span>
        </label>
        <label class="field row-field">
          <input type="checkbox" checked={s.analytics} onClick={check('analytics')} />
          <span>Share anonymous usage statistics <small class="muted">Helps us see which features matter. Counts and timings only, never your documents or any content. Turning this off sends one last anonymous note that it was turned off, and nothing after that.</small></span>
        </label>
        <div class="sep" />
        <McpSection info={s.mcpInfo} message={s.mcpMessage} />
        <div class="actions">
          <button onClick={dismiss}>Cancel</button>
          <button class="primary" onClick={saveSettings}>Save</button>
        </div>
      </div>
    </div>
  );
}
