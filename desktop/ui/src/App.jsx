// The page's frame: header, notices and banners, the main area, and the
// overlays, top to bottom. Every view gets the whole page state as `app`.
import { useEffect } from 'preact/hooks';
import { Header } from './components/Header.jsx';
import { ModelBanner } from './components/ModelBanner.jsx';
import { startApp, useAppState } from './state.js';
import { BatchView } from './views/BatchView.jsx';
import { DropView } from './views/DropView.jsx';
import { OpenErrorBanner } from './views/OpenErrorBanner.jsx';
import { ResultBanner } from './views/ResultBanner.jsx';
import { ReviewView } from './views/ReviewView.jsx';
import { SettingsDialog } from './views/SettingsDialog.jsx';
import { SettingsNotice } from './views/SettingsNotice.jsx';
import { SetupWizard } from './views/SetupWizard.jsx';
import { RequiredUpdate, UpdateBar } from './views/UpdateNotice.jsx';
import { covered } from './lib/overlays.js';

export function App() {
  const app = useAppState();
  useEffect(() => startApp(), []);
  return (
    <div class={app.dragOver ? 'app drag-over' : 'app'}>
      <div class="page-layer" inert={covered(app, 'page')}>
        <Header app={app} />
        <UpdateBar app={app} />
        <SettingsNotice app={app} />
        <ModelBanner app={app} />
        <OpenErrorBanner app={app} />
        <ResultBanner app={app} />
        <main class="main">
          {app.tab === 'batch' ? <BatchView app={app} /> : app.doc ? <ReviewView app={app} /> : <DropView app={app} />}
        </main>
      </div>
      {app.settingsOpen ? <SettingsDialog app={app} inert={covered(app, 'settings')} /> : null}
      <RequiredUpdate app={app} inert={covered(app, 'update')} />
      {app.showWizard ? <SetupWizard app={app} /> : null}
    </div>
  );
}
