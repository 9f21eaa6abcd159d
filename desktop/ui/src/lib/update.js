// What the update notice shows for the start-up check's answer.

export function updateNotice(info, dismissed) {
  if (!info) return null;
  if (info.updateRequired) return 'required';
  if (info.updateAvailable && !dismissed) return 'bar';
  return null;
}

export function requiredText(notes) {
  const tail = notes ? ` (${notes})` : '';
  return `This version of Marlowick Nuvrel has to be updated before it can keep running${tail}. The download only takes a moment.`;
}

export function barText(latest, notes) {
  return notes ? `Version ${latest} is available: ${notes}.` : `Version ${latest} is available.`;
}
