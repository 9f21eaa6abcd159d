import { modelBanner, showModelBanner } from '../frame/status_text.js';
import { pauseModelDownload, startModelDownload } from '../state.js';

export function ModelBanner({ app }) {
  if (!showModelBanner(app)) return null;
  const { text, button } = modelBanner(app);
  return (
    <div class="banner model-banner" data-testid="model-banner">
      <span class="banner-text">
        {text}
        {!app.modelDownloading && app.modelError ? <span class="warn"> {app.modelError}</span> : null}
      </span>
      {app.modelDownloading ? (
        <button onClick={pauseModelDownload}>{button}</button>
      ) : (
        <button class="primary" onClick={startModelDownload}>{button}</button>
      )}
    </div>
  );
}
