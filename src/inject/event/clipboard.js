// ===========================================================================
// Clipboard repairs and the input-method Enter guard
// ===========================================================================
const NON_TEXT_INPUT_TYPES = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'];

const CLIPBOARD_PASTE_FALLBACK_TTL_MS = 5000;
let clipboardPasteFallbackTarget = null;
let clipboardPasteFallbackArmedAt = 0;
let pasteAsPlainTextPending = false;

function isEditableElement(element) {
  if (!element) return false;
  return element.tagName === 'INPUT' || element.tagName === 'TEXTAREA' || element.isContentEditable === true;
}

function hasSelectedText() {
  const selection = window.getSelection ? window.getSelection() : null;
  return !!selection && selection.toString().length > 0;
}

function isTextInputElement(element) {
  if (!element) return false;
  if (element.tagName === 'TEXTAREA') return true;
  if (element.tagName !== 'INPUT') return false;
  return !NON_TEXT_INPUT_TYPES.includes(String(element.type || 'text').toLowerCase());
}

function selectEditableElement(element) {
  try {
    if (typeof element.select === 'function') {
      element.select();
      return true;
    }
    if (element.isContentEditable) {
      const range = document.createRange();
      range.selectNodeContents(element);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      return true;
    }
  } catch (_) {
    // Falls through: the engine's own select-all runs.
  }
  return false;
}

function canPasteIntoEditableElement(element) {
  if (!element) return false;
  if (isTextInputElement(element)) return !element.disabled && !element.readOnly;
  return element.isContentEditable === true;
}

function insertTextIntoEditableElement(element, text) {
  if (!text) return false;
  try {
    if (document.execCommand('insertText', false, text)) return true;
  } catch (_) {
    // Falls back to editing the value below.
  }
  if (!isTextInputElement(element) || typeof element.setRangeText !== 'function') return false;
  try {
    const length = element.value.length;
    const start = typeof element.selectionStart === 'number' ? element.selectionStart : length;
    const end = typeof element.selectionEnd === 'number' ? element.selectionEnd : start;
    element.setRangeText(text, start, end, 'end');
    element.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  } catch (_) {
    return false;
  }
}

function pasteClipboardText(element) {
  const clipboard = navigator.clipboard;
  if (!clipboard || typeof clipboard.readText !== 'function') return;
  Promise.resolve()
    .then(() => clipboard.readText())
    .then((text) => insertTextIntoEditableElement(element, text))
    .catch(() => {});
}

function disarmPasteFallback() {
  clipboardPasteFallbackTarget = null;
  clipboardPasteFallbackArmedAt = 0;
}

const CLIPBOARD_KEYS = ['c', 'x', 'v', 'a'];

// An editor that copies, cuts, pastes or selects all by itself cancels the
// key; the repair is for pages that leave it to the engine.
function handleClipboardShortcut(event) {
  if (!isNonMacDesktop() || !event.isTrusted) return;
  if (!event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
  const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
  if (CLIPBOARD_KEYS.includes(key)) afterPageKeyListeners(event, repairClipboardKey);
}

function repairClipboardKey(event) {
  const element = document.activeElement;
  const key = event.key.toLowerCase();
  if (key === 'c') {
    if (isEditableElement(element) || hasSelectedText()) {
      document.execCommand('copy');
      event.preventDefault();
    }
  } else if (key === 'x') {
    if (isEditableElement(element)) {
      document.execCommand('cut');
      event.preventDefault();
    }
  } else if (key === 'v') {
    // Not cancelled: the engine's own paste, with images, files and rich
    // formats, goes first; the key release pastes only if it did not.
    if (!canPasteIntoEditableElement(element)) return;
    if (!event.repeat) {
      clipboardPasteFallbackTarget = element;
      clipboardPasteFallbackArmedAt = Date.now();
    } else if (clipboardPasteFallbackTarget === element) {
      clipboardPasteFallbackArmedAt = Date.now();
    }
  } else if (key === 'a') {
    if (isEditableElement(element) && selectEditableElement(element)) event.preventDefault();
  }
}

function handlePaste(event) {
  disarmPasteFallback();
  if (!pasteAsPlainTextPending) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
  if (text) document.execCommand('insertText', false, text);
}

// Ctrl may already be up when the "v" is released, so no modifier is checked.
function handleClipboardPasteFallback(event) {
  if (!event.isTrusted || typeof event.key !== 'string' || event.key.toLowerCase() !== 'v') return;
  const target = clipboardPasteFallbackTarget;
  const armedAt = clipboardPasteFallbackArmedAt;
  disarmPasteFallback();
  if (!target || Date.now() - armedAt > CLIPBOARD_PASTE_FALLBACK_TTL_MS) return;
  afterPageKeyListeners(event, () => {
    if (document.activeElement !== target || !canPasteIntoEditableElement(target)) return;
    pasteClipboardText(target);
  });
}

// Nothing calls this: it was meant for the user's own script, which cannot
// reach this function scope.
// eslint-disable-next-line no-unused-vars
function triggerPasteAsPlainText() {
  pasteAsPlainTextPending = true;
  try {
    document.execCommand('paste');
  } finally {
    setTimeout(() => {
      pasteAsPlainTextPending = false;
    }, 100);
  }
}

// The confirming Enter of an input method still commits the candidate, but
// the page's own Enter handlers do not see it.
function handleInputMethodEnter(event) {
  if ((event.key === 'Enter' && event.keyCode === 229) || event.key === 'Process') event.stopPropagation();
}
