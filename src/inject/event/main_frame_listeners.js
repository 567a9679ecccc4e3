// ===========================================================================
// Keys, clipboard and zoom of the main frame
// ===========================================================================

function installShortcuts(config) {
  if (config.disabled_web_shortcuts === true) return;
  document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
  document.addEventListener('keydown', noteShortcutKeydown, true);
  document.addEventListener('keyup', handleWebShortcut, true);
  window.addEventListener('keydown', handleWindowShortcut);
}

// Also with the web shortcuts off.
function installClipboardRepairs() {
  document.addEventListener('keydown', handleClipboardShortcut, true);
  document.addEventListener('keyup', handleClipboardPasteFallback, true);
  document.addEventListener('paste', handlePaste, true);
}

function applyDefaultZoom() {
  try {
    setDefaultZoom();
  } catch (error) {
    console.log(error);
  }
}

function installInputMethodEnterGuard() {
  document.addEventListener('keydown', handleInputMethodEnter, true);
}
