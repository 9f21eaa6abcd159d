import { statusChip } from '../frame/status_text.js';

export function StatusChip({ app }) {
  const { text, look } = statusChip(app);
  return <span class={look ? `chip ${look}` : 'chip'} data-testid="status-chip">{text}</span>;
}
