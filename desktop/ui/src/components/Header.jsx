import { openUrl } from '../bridge.js';
import { setState } from '../state.js';
import { openSettings } from '../ops/settings.js';
import { StatusChip } from './StatusChip.jsx';

// The maker's web site: the one address the opener lets the page open.
export const SITE_URL = 'https://marlowick.com';
const SITE_LABEL = 'marlowick.com';

const closeDocument = () => setState({ doc: null, entities: [], previews: {}, result: null, openError: null });

export function Header({ app }) {
  const tab = (id, label) => (
    <button class={app.tab === id ? 'active' : ''} onClick={() => setState({ tab: id })}>
      {label}
    </button>
  );
  return (
    <header class="header">
      <div class="brand">
        <span class="product">Marlowick{'\u00a0'}Nuvrel</span>
        <button class="site-link" onClick={() => openUrl(SITE_URL).catch(() => {})}>{SITE_LABEL}</button>
      </div>
      <nav class="tabs">
        {tab('review', 'Review')}
        {tab('batch', 'Batch')}
      </nav>
      {app.doc && app.tab === 'review' ? (
        <>
          <span class="doc-name" title={app.doc.name}>{app.doc.name}</span>
          <button onClick={closeDocument}>Close</button>
        </>
      ) : null}
      <span class="spacer" />
      <StatusChip app={app} />
      <button class="subtle settings-button" title="Settings" onClick={openSettings}>
        ⚙
      </button>
    </header>
  );
}
