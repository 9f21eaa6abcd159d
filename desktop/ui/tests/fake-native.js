// A stand-in for the desktop program's side of the bridge, for tests of the
// page's operations in node: commands are answered by `answers` (a value, a
// function of the arguments, or { reject: text }), and `emit` delivers events
// the way the program does.
export function installFakeNative() {
  const calls = [];
  const answers = {};
  const pending = [];
  const native = {
    calls,
    answers,
    // Answers held back until release(): to let events overtake an answer.
    hold: new Set(),
    release(name) {
      for (const p of pending.filter((q) => q.name === name)) {
        pending.splice(pending.indexOf(p), 1);
        p.settle();
      }
    },
    emit(name, payload) {
      globalThis.window.__nuvrelDeliver([[name, payload]]);
    },
    named: (name) => calls.filter(([n]) => n === name).map(([, a]) => a),
  };
  globalThis.window = {
    webkit: {
      messageHandlers: {
        nuvrel: {
          postMessage(message) {
            const { cmd, args } = JSON.parse(message);
            calls.push([cmd, args]);
            const reply = () => {
              const a = answers[cmd];
              const value = typeof a === 'function' ? a(args) : a;
              if (value && typeof value === 'object' && 'reject' in value) return JSON.stringify({ error: value.reject });
              return JSON.stringify({ ok: value ?? null });
            };
            if (native.hold.has(cmd)) {
              return new Promise((resolve) => pending.push({ name: cmd, settle: () => resolve(reply()) }));
            }
            return Promise.resolve(reply());
          },
        },
      },
    },
  };
  return native;
}

export const tick = () => new Promise((r) => setTimeout(r, 0));
