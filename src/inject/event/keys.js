// ===========================================================================
// Keyboard shortcuts
// ===========================================================================
// Looked up by the exact key, so Ctrl+Shift+R (a capital "R") is not a reload.
const shortcuts = {
  '[': () => nativeNavigate('back'),
  ']': () => nativeNavigate('forward'),
  '-': () => zoomOut(),
  '=': () => zoomIn(),
  '+': () => zoomIn(),
  '0': () => setZoom('100%'),
  r: () => nativeNavigate('reload'),
  ArrowUp: () => window.scrollTo(0, 0),
  ArrowDown: () => window.scrollTo(0, document.body ? document.body.scrollHeight : 0),
};

const windowShortcuts = {
  w: () => closeCurrentWindow(),
  q: () => quitApp(),
  l: () => copyPageAddress(),
};

const shiftShortcuts = {
  h: () => nativeNavigate('home'),
};

const altShortcuts = {
  ArrowLeft: () => nativeNavigate('back'),
  ArrowRight: () => nativeNavigate('forward'),
};

// Going back, forward or reloading loses what the user is typing, and
// scrolling the whole page is not what Ctrl+ArrowUp/Down mean in a text
// field: these keys do nothing here while the focus is in one.
const KEYS_KEPT_WHILE_TYPING = ['[', ']', 'r', 'ArrowUp', 'ArrowDown'];

// The shortcut keys held down in this document, by physical key: the latest
// keydown, and whether the page cancelled an earlier one of the same press.
const heldShortcutKeys = new Map();

// The key event of each type that waits for the page's own listeners, and
// what is to be done with it when the page leaves it alone.
const pendingKeyDecisions = {
  keydown: { event: null, actions: [] },
  keyup: { event: null, actions: [] },
};

// Editors, terminals and viewers use many of these keys themselves. So our
// action waits until the page's own listeners of the event have run, those
// on the window included: the deciding listener is moved to the end of the
// window's list at each key, behind every listener the page has added by
// then. A key the page cancelled is the page's, and so is one whose
// propagation it stopped, since that never reaches the window.
function afterPageKeyListeners(event, action) {
  const pending = pendingKeyDecisions[event.type];
  if (pending.event !== event) {
    pending.event = event;
    pending.actions = [];
  }
  pending.actions.push(action);
  window.removeEventListener(event.type, decidePendingKey);
  window.addEventListener(event.type, decidePendingKey);
}

function decidePendingKey(event) {
  const pending = pendingKeyDecisions[event.type];
  if (!pending || pending.event !== event) return;
  const actions = pending.actions;
  pending.event = null;
  pending.actions = [];
  if (event.defaultPrevented) return;
  for (const action of actions) action(event);
}

// Inside a web component, the document only knows the component.
function focusedElement() {
  let element = document.activeElement;
  while (element && element.shadowRoot && element.shadowRoot.activeElement) element = element.shadowRoot.activeElement;
  return element;
}

function isTypingInto(element) {
  return isTextInputElement(element) || (!!element && element.isContentEditable === true);
}

// Ctrl+Shift+= may come up as "=" once Shift is let go: the physical key
// ties a release to its press.
function physicalKey(event) {
  return event.code || event.key;
}

// The shortcuts act on the key's release; whether the page cancelled the
// keydown is read then, when all its listeners have long run, so a page that
// cancels it from a listener of its own added late still keeps the key.
function noteShortcutKeydown(event) {
  if (!hasOwnEntry(shortcuts, event.key)) return;
  const id = physicalKey(event);
  const held = event.repeat ? heldShortcutKeys.get(id) : undefined;
  if (held) {
    held.cancelled = held.cancelled || held.last.defaultPrevented;
    held.last = event;
  } else {
    heldShortcutKeys.set(id, { cancelled: false, last: event });
  }
}

function handleShortcut(event) {
  if (!hasOwnEntry(shortcuts, event.key)) return;
  event.preventDefault();
  shortcuts[event.key]();
}

function isWebShortcutRelease(event) {
  if (isNonMacDesktop()) return event.ctrlKey && hasOwnEntry(shortcuts, event.key);
  return isMacDesktop() && event.metaKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown');
}

// A release whose press this document never saw (the press was taken
// before it reached our listener, or happened in another document) is left
// alone.
function handleWebShortcut(event) {
  const id = physicalKey(event);
  const held = heldShortcutKeys.get(id);
  heldShortcutKeys.delete(id);
  if (!held || held.cancelled || held.last.defaultPrevented || !isWebShortcutRelease(event)) return;
  afterPageKeyListeners(event, (released) => {
    if (KEYS_KEPT_WHILE_TYPING.includes(released.key) && isTypingInto(focusedElement())) return;
    handleShortcut(released);
  });
}
