// The open dialogs of the page, topmost last. Only the topmost one takes the
// keyboard: Tab and Shift+Tab go round its controls and never leave it, and
// Esc acts as its Cancel when it has one. What lies under a dialog is made
// inert by the frame, so nothing there can be clicked or focused.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

const FOCUSABLE = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';
const stack = [];

function controls(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter(
    (el) => !el.disabled && !el.closest('[inert]') && el.getClientRects().length > 0,
  );
}

function onKeyDown(ev) {
  const top = stack.at(-1);
  if (!top) return;
  if (ev.key === 'Escape') {
    ev.preventDefault();
    ev.stopPropagation();
    top.cancel.current?.();
    return;
  }
  if (ev.key !== 'Tab') return;
  const items = controls(top.root.current);
  const active = document.activeElement;
  const at = items.indexOf(active);
  if (items.length === 0) {
    ev.preventDefault();
    return;
  }
  if (ev.shiftKey && at <= 0) {
    ev.preventDefault();
    items.at(-1).focus();
  } else if (!ev.shiftKey && (at === -1 ? !top.root.current.contains(active) : at === items.length - 1)) {
    ev.preventDefault();
    items[0].focus();
  }
}

// Focus that lands outside the topmost dialog (a click on its backdrop, a
// control that appeared elsewhere) is taken back.
function onFocusIn(ev) {
  const top = stack.at(-1);
  if (top && !top.root.current.contains(ev.target)) top.root.current.focus();
}

// Makes the element `root` refers to (the dialog's box, with tabindex -1) a
// dialog while the component is mounted; `onCancel` is what Esc does.
export function useDialog(root, onCancel) {
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  // Taken while the first render runs: once it is committed, what had the
  // focus may be inert under the dialog and has lost it.
  const [before] = useState(() => document.activeElement);
  // In the same task as the render that shows the dialog: no key pressed
  // in between may reach what is under it.
  useLayoutEffect(() => {
    const entry = { root, cancel, before };
    if (stack.length === 0) {
      document.addEventListener('keydown', onKeyDown, true);
      document.addEventListener('focusin', onFocusIn, true);
    }
    stack.push(entry);
    root.current.focus();
    return () => {
      stack.splice(stack.indexOf(entry), 1);
      if (stack.length === 0) {
        document.removeEventListener('keydown', onKeyDown, true);
        document.removeEventListener('focusin', onFocusIn, true);
      }
      // After the whole change is committed, when what lay under the dialog
      // is no longer inert.
      queueMicrotask(() => {
        const below = stack.at(-1);
        if (below) below.root.current.focus();
        else if (entry.before?.isConnected && !entry.before.closest('[inert]')) entry.before.focus();
      });
    };
  }, []);
}
