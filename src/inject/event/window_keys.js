// ===========================================================================
// Window shortcuts: close, quit, copy the address, full screen
// ===========================================================================
// Registered on the window in the bubble phase: a page editor that uses one
// of these keys itself cancels the keydown and keeps it.
function handleWindowShortcut(event) {
  if (!isNonMacDesktop() || event.defaultPrevented || event.repeat) return;
  const key = typeof event.key === 'string' ? event.key : '';
  let action = null;
  if (event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey) {
    if (hasOwnEntry(windowShortcuts, key.toLowerCase())) action = windowShortcuts[key.toLowerCase()];
  } else if (event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey) {
    // A window that the page opened is not the application's own.
    if (getPageConfig().page_popup) return;
    if (hasOwnEntry(shiftShortcuts, key.toLowerCase())) action = shiftShortcuts[key.toLowerCase()];
  } else if (event.altKey && !event.ctrlKey && !event.shiftKey && !event.metaKey) {
    if (hasOwnEntry(altShortcuts, key)) action = altShortcuts[key];
  }
  if (!action) return;
  event.preventDefault();
  action();
}

// A close request, not a destruction: hide-on-close and the last-address
// save still apply.
function closeCurrentWindow() {
  const appWindow = getCurrentAppWindow();
  if (!appWindow) return;
  Promise.resolve()
    .then(() => appWindow.close())
    .catch((error) => console.error('[Lumo] Failed to close the window:', error));
}

function quitApp() {
  invokeNative('quit_app').catch(() => {});
}

function copyTextWithSelection(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.cssText = 'position:fixed;top:0;left:0;opacity:0;';
  (document.body || document.documentElement).appendChild(area);
  try {
    area.select();
    document.execCommand('copy');
  } finally {
    area.remove();
  }
}

function copyPageAddress() {
  const text = location.href;
  const clipboard = navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== 'function') {
    copyTextWithSelection(text);
    return;
  }
  Promise.resolve()
    .then(() => clipboard.writeText(text))
    .catch(() => copyTextWithSelection(text));
}

async function toggleNativeFullscreen(appWindow) {
  try {
    const fullscreen = await appWindow.isFullscreen();
    if (document.fullscreenElement && typeof document.exitFullscreen === 'function') {
      await document.exitFullscreen();
      return;
    }
    await appWindow.setFullscreen(!fullscreen);
  } catch (error) {
    console.warn('[Lumo] Failed to toggle native fullscreen:', error);
  }
}

// Taken in the capture phase, before the page sees the key.
function handleWindowFullscreenShortcut(event) {
  if (!isNonMacDesktop() || !event.isTrusted || event.repeat || event.key !== 'F11') return;
  const appWindow = getCurrentAppWindow();
  if (!appWindow) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  toggleNativeFullscreen(appWindow);
}
