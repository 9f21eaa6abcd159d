// The page's one road to the native side: commands, events, and the shell's
// platform calls (dialogs, opener, drag and drop, asset addresses).
//
// invoke(name, args) resolves with the command's JSON answer or rejects with
// the command's failure text (a string, shown as it comes).
// listen(name, handler) calls handler(payload, name) for every event of that
// name, in emission order, and returns the function that stops listening.

const CHANNEL = 'nuvrel';
const listeners = new Map();

function channel() {
  const handler = window.webkit?.messageHandlers?.[CHANNEL];
  if (!handler) throw 'the native bridge is not available';
  return handler;
}

export async function invoke(name, args = {}) {
  let reply;
  try {
    reply = await channel().postMessage(JSON.stringify({ cmd: name, args: args ?? {} }));
  } catch (e) {
    throw typeof e === 'string' ? e : String(e?.message ?? e);
  }
  const answer = JSON.parse(reply);
  if (Object.hasOwn(answer, 'error')) throw answer.error;
  return answer.ok;
}

export function listen(name, handler) {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  const entry = { handler };
  set.add(entry);
  return () => set.delete(entry);
}

// Called by the native side with [[name, payload], ...] in emission order.
function deliver(batch) {
  for (const [name, payload] of batch) {
    const set = listeners.get(name);
    if (!set) continue;
    for (const { handler } of [...set]) {
      try {
        handler(payload, name);
      } catch (e) {
        console.error(`listener of ${name} failed`, e);
      }
    }
  }
}
Object.defineProperty(window, '__nuvrelDeliver', { value: deliver });

// Native file dialogs. Each resolves with the chosen path (open, save), the
// list of paths (openMany), or null when the user cancels.
// filters: [{ name: 'Documents', extensions: ['pdf', 'docx'] }]
export const dialogs = {
  open: ({ title, filters } = {}) => invoke('plugin:dialog|open', { title, filters, multiple: false }),
  openMany: ({ title, filters } = {}) => invoke('plugin:dialog|open', { title, filters, multiple: true }),
  folder: ({ title } = {}) => invoke('plugin:dialog|folder', { title }),
  save: ({ title, defaultPath, filters } = {}) => invoke('plugin:dialog|save', { title, defaultPath, filters }),
};

// Opens an https address of the maker's web site in the default browser;
// any other address is refused by the native side.
export const openUrl = (url) => invoke('plugin:opener|open_url', { url });

// The address under which the page may load a file of the preview folder.
export const convertFileSrc = (path) => 'asset://localhost/' + encodeURIComponent(path);

// Files dragged over the window, intercepted natively: handler({ type, paths,
// position }) with type 'enter', 'over', 'drop' or 'leave'.
export function onDragDrop(handler) {
  const stops = ['enter', 'over', 'drop', 'leave'].map((type) =>
    listen(`drag-${type}`, (payload) => handler({ type, paths: payload?.paths ?? [], position: payload?.position ?? null })),
  );
  return () => stops.forEach((stop) => stop());
}

// For tests that drive the window: the same functions the page uses.
Object.defineProperty(window, '__nuvrel', { value: Object.freeze({ invoke, listen }) });
