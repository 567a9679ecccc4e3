// The main behaviour script of the top document: keyboard shortcuts, zoom and
// clipboard repairs, the drag strip, link routing and the window.open
// replacement, download detection, the context menu, and the notification and
// badge bridge.
//
// It is installed once per document of the main frame, after native_handle
// and inject_style, as one script: the files of src/inject/event/, one per
// concern, joined by the build in the order src/inject/scripts.cmake lists,
// after link_policy and auth_detect, whose functions it calls; the window
// builder puts the whole into one function scope. So its names are its own: a
// site that declares the same names still runs, and cannot replace what this
// script calls. What site styles and the user's own script use is published
// on `window` at the end (install.js).

// ===========================================================================
// Platform, language and page configuration
// ===========================================================================

function getDesktopPlatform() {
  const data = navigator.userAgentData;
  if (data && typeof data.platform === 'string' && data.platform) return data.platform;
  return navigator.platform || navigator.userAgent || '';
}

function isNonMacDesktop() {
  return /win|linux/i.test(getDesktopPlatform());
}

function isMacDesktop() {
  return /mac/i.test(getDesktopPlatform());
}

function getPageConfig() {
  return pageConfigAtStart;
}

// The native handle as it stood at document start; a page may later shadow
// or replace the global.
const nativeAtStart = window.__LUMO_NATIVE__;

// A page without a native title bar above it needs the drag strip.
function hasImmersiveHeader(config) {
  const settings = config || getPageConfig();
  return isMacDesktop() ? settings.hide_title_bar === true : settings.hide_window_decorations === true;
}

function getUserLanguage() {
  return navigator.language || navigator.userLanguage;
}

function isChineseLanguage(language = getUserLanguage()) {
  if (typeof language !== 'string' || !language) return false;
  return language.startsWith('zh') || language.includes('CN') || language.includes('TW') || language.includes('HK');
}

function hasOwnEntry(table, key) {
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key);
}

// The command call of the native handle; a promise in every case, rejected
// when there is no bridge, so callers have one failure path.
function invokeNative(command, args) {
  const native = nativeAtStart;
  const core = native && native.core;
  if (!core || typeof core.invoke !== 'function') return Promise.reject(new Error('[Lumo] native bridge unavailable'));
  try {
    return Promise.resolve(core.invoke(command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

function getCurrentAppWindow() {
  const native = nativeAtStart;
  try {
    return native && native.window ? native.window.getCurrentWindow() : null;
  } catch (error) {
    console.error('[Lumo] Failed to get the current window:', error);
    return null;
  }
}

// Opens an address in the system's default handler.
function openWithSystem(url) {
  const native = nativeAtStart;
  if (!native || !native.shell || typeof native.shell.open !== 'function') {
    return Promise.reject(new Error('[Lumo] native bridge unavailable'));
  }
  try {
    return Promise.resolve(native.shell.open(url));
  } catch (error) {
    return Promise.reject(error);
  }
}
