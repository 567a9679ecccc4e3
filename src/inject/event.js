// The main behaviour script of the top document: keyboard shortcuts, zoom and
// clipboard repairs, the drag strip, link routing and the window.open
// replacement, download detection, the context menu, and the notification and
// badge bridge.
//
// It is installed once per document of the main frame, after native_handle
// and inject_style. The window builder puts it into one function scope
// together with link_policy and auth_detect, whose functions it calls. So its
// names are its own: a site that declares the same names still runs, and
// cannot replace what this script calls. What site styles and
// the user's own script use is published on `window` at the end.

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
  if (!core || typeof core.invoke !== 'function') return null;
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

// ===========================================================================
// Keys, navigation, zoom and clipboard
// ===========================================================================

const ZOOM_STORAGE_KEY = 'htmlZoom';
const MIN_ZOOM = 30;
const MAX_ZOOM = 200;
const ZOOM_STEP = 10;
const LOCAL_CONTENT_BASE = 'appasset://localhost/';
const LOCAL_CONTENT_BASE_WINDOWS = 'http://appasset.localhost/';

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

const NON_TEXT_INPUT_TYPES = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'];

const CLIPBOARD_PASTE_FALLBACK_TTL_MS = 5000;
let clipboardPasteFallbackTarget = null;
let clipboardPasteFallbackArmedAt = 0;
let pasteAsPlainTextPending = false;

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

function packagedHomeUrl() {
  const config = getPageConfig();
  const url = config.url;
  if (!url || config.url_type !== 'local') return url;
  // A local window's url is only a file name; it must not resolve against
  // the site that the window shows.
  const base = /win/i.test(getDesktopPlatform()) ? LOCAL_CONTENT_BASE_WINDOWS : LOCAL_CONTENT_BASE;
  return base + url;
}

function fallbackNavigate(action) {
  if (action === 'reload') {
    location.reload();
  } else if (action === 'back') {
    history.back();
  } else if (action === 'forward') {
    history.forward();
  } else if (action === 'home') {
    const home = packagedHomeUrl();
    if (home) window.location.href = home;
  }
}

// Through the native side so that it works on pages whose own scripts are
// broken; the page's own history and location when that is refused.
function nativeNavigate(action) {
  const pending = invokeNative('webview_navigate', { action });
  if (!pending) {
    fallbackNavigate(action);
    return;
  }
  pending.catch(() => fallbackNavigate(action));
}

function readStoredZoom() {
  try {
    return window.localStorage.getItem(ZOOM_STORAGE_KEY);
  } catch (_) {
    return null;
  }
}

function normalizeZoomPercent(zoom) {
  const percent = parseFloat(zoom);
  return Number.isFinite(percent) ? percent : 100;
}

// Not clamped here: the native side clamps to 30 ... 200 %.
function setZoom(zoom) {
  const percent = normalizeZoomPercent(zoom);
  const pending = invokeNative('set_zoom', { percent });
  if (pending) pending.catch(() => {});
  try {
    window.localStorage.setItem(ZOOM_STORAGE_KEY, `${percent}%`);
  } catch (_) {
    // A document without storage (an opaque origin) keeps the zoom for now only.
  }
}

function zoomCommon(step) {
  const current = normalizeZoomPercent(readStoredZoom() || '100%');
  const next = step > 0 ? Math.min(current + step, MAX_ZOOM) : Math.max(current + step, MIN_ZOOM);
  setZoom(`${next}%`);
}

function zoomIn() {
  zoomCommon(ZOOM_STEP);
}

function zoomOut() {
  zoomCommon(-ZOOM_STEP);
}

// The stored zoom of this origin wins over the configured one; either is
// sent to the web view again at every page load.
function setDefaultZoom() {
  const stored = readStoredZoom();
  if (stored) {
    setZoom(stored);
    return;
  }
  const configured = getPageConfig().zoom;
  if (configured && configured !== 100) setZoom(`${configured}%`);
}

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
  const pending = invokeNative('quit_app');
  if (pending) pending.catch(() => {});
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

function installDragStrip(appWindow) {
  if (!document.getElementById('lumo-top-dom') && hasImmersiveHeader() && document.body) {
    const created = document.createElement('div');
    created.id = 'lumo-top-dom';
    document.body.appendChild(created);
  }
  const strip = document.getElementById('lumo-top-dom');
  if (!strip) return;
  const startDragging = () => {
    if (!appWindow) return;
    Promise.resolve()
      .then(() => appWindow.startDragging())
      .catch((error) => console.error('[Lumo] Failed to start dragging the window:', error));
  };
  strip.addEventListener('touchstart', startDragging);
  strip.addEventListener('mousedown', (event) => {
    event.preventDefault();
    // The second press of a double click belongs to the dblclick below.
    if (event.buttons === 1 && event.detail !== 2) startDragging();
  });
  strip.addEventListener('dblclick', () => {
    if (appWindow) toggleNativeFullscreen(appWindow);
  });
}

// ===========================================================================
// Download detection
// ===========================================================================

const DOWNLOADABLE_FILE_EXTENSIONS = {
  documents: ['pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'rtf', 'odt', 'ods', 'odp', 'pages',
    'numbers', 'key', 'epub', 'mobi'],
  archives: ['zip', 'rar', '7z', 'tar', 'gz', 'gzip', 'bz2', 'xz', 'lzma', 'deb', 'rpm', 'pkg', 'msi', 'exe', 'dmg',
    'apk', 'ipa'],
  data: ['csv', 'sql', 'db', 'sqlite'],
  scripts: ['sh', 'bat', 'ps1'],
  fonts: ['ttf', 'otf', 'woff', 'woff2', 'eot'],
  design: ['ai', 'psd', 'sketch', 'fig', 'xd'],
  system: ['iso', 'img', 'bin', 'torrent', 'jar', 'war', 'indd', 'fla', 'swf', 'raw'],
};

const ALL_DOWNLOADABLE_EXTENSIONS = [].concat(
  DOWNLOADABLE_FILE_EXTENSIONS.documents, DOWNLOADABLE_FILE_EXTENSIONS.archives, DOWNLOADABLE_FILE_EXTENSIONS.data,
  DOWNLOADABLE_FILE_EXTENSIONS.scripts, DOWNLOADABLE_FILE_EXTENSIONS.fonts, DOWNLOADABLE_FILE_EXTENSIONS.design,
  DOWNLOADABLE_FILE_EXTENSIONS.system);

// Never a download by the heuristics, and never sent out of the application.
const PREVIEWABLE_MEDIA_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'tiff', 'tif', 'avif', 'heic',
  'heif', 'mp4', 'webm', 'mov', 'm4v', 'mkv', 'avi', 'ogv', 'mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a'];

// Broader folder names (assets, releases, files) are no download sign.
const DOWNLOAD_PATH_PATTERNS = ['/download/'];

const DOWNLOAD_QUERY_MARKERS = ['download', 'attachment'];

function parseAddress(url) {
  try {
    return new URL(url, location.href);
  } catch (_) {
    return null;
  }
}

function getExtension(url) {
  const parsed = parseAddress(url);
  if (!parsed) return '';
  // The whole path is searched: a dot in a folder name gives a text with a
  // "/" in it, which matches no extension.
  const path = parsed.pathname.toLowerCase();
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot + 1);
}

function isPreviewableMedia(url) {
  return PREVIEWABLE_MEDIA_EXTENSIONS.includes(getExtension(url));
}

function isDownloadableFile(url) {
  const parsed = parseAddress(url);
  if (!parsed) return false;
  const extension = getExtension(url);
  if (PREVIEWABLE_MEDIA_EXTENSIONS.includes(extension)) return false;
  if (DOWNLOAD_QUERY_MARKERS.some((marker) => parsed.searchParams.has(marker))) return true;
  const path = parsed.pathname.toLowerCase();
  return ALL_DOWNLOADABLE_EXTENSIONS.includes(extension) || DOWNLOAD_PATH_PATTERNS.some((part) => path.includes(part));
}

// Decoded unless that fails or would give a name that no file system takes
// as one file name (path separators, reserved or invisible characters).
function decodeFilenameSegment(segment) {
  let decoded;
  try {
    decoded = decodeURIComponent(segment);
  } catch (_) {
    return segment;
  }
  return /[\\/:*?"<>|\p{Cc}\p{Cf}]/u.test(decoded) ? segment : decoded;
}

function getFilenameFromUrl(url) {
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  const parsed = parseAddress(url);
  if (!parsed) return `image-${stamp}.png`;
  const path = parsed.pathname;
  const segment = decodeFilenameSegment(path.slice(path.lastIndexOf('/') + 1));
  if (segment && segment.includes('.')) return segment;
  const text = String(url);
  let extension;
  if (text.startsWith('data:image/')) {
    let end = text.length;
    for (const stop of [';', ',']) {
      const at = text.indexOf(stop, 11);
      if (at >= 0 && at < end) end = at;
    }
    extension = text.slice(11, end).split('+')[0];
    if (extension === 'jpeg') extension = 'jpg';
  } else if (text.includes('jpg') || text.includes('jpeg')) {
    extension = 'jpg';
  } else if (text.includes('png')) {
    extension = 'png';
  } else if (text.includes('gif')) {
    extension = 'gif';
  } else if (text.includes('webp')) {
    extension = 'webp';
  } else if (text.includes('svg')) {
    extension = 'svg';
  } else {
    extension = 'png';
  }
  return `image-${stamp}.${extension}`;
}

function showDownloadError(filename) {
  const chinese = isChineseLanguage();
  const message = chinese ? `下载失败: ${filename}` : `Download failed: ${filename}`;
  const NotificationClass = window.Notification;
  if (NotificationClass && NotificationClass.permission === 'granted') {
    try {
      new NotificationClass(chinese ? '下载错误' : 'Download Error', { body: message });
      return;
    } catch (_) {
      // Reported on the console below instead.
    }
  }
  console.error(message);
}

// ===========================================================================
// Links and new windows
// ===========================================================================

const WINDOW_CLOSE_DELAY_MS = 150;
// The one sign-in provider that is first offered a real window.
const APPLE_AUTH_HOST = 'appleid.apple.com';
const AUTH_WINDOW_FEATURES = 'width=1200,height=800,scrollbars=yes,resizable=yes';
const takeTransientActivation = transientActivationTaker();

function normalizeAnchorHref(rawHref) {
  return typeof rawHref === 'string' ? rawHref.trim() : '';
}

function shouldBypassLumoLinkHandling(rawHref) {
  const href = normalizeAnchorHref(rawHref).toLowerCase();
  return href !== '' && (href.startsWith('javascript:') || href.startsWith('#'));
}

function shouldNavigateAuthInCurrentWindow() {
  return /mac|linux/i.test(getDesktopPlatform());
}

function canNavigateAuthUrl(url) {
  const href = normalizeAnchorHref(url).toLowerCase();
  return href !== '' && href !== 'about:blank';
}

function isAppleAuthPopup(url, name) {
  if (name === 'AppleAuthentication') return true;
  try {
    return new URL(url, location.href).hostname.toLowerCase() === APPLE_AUTH_HOST;
  } catch (_) {
    return false;
  }
}

function navigateInCurrentWindow(url) {
  window.location.href = url;
  return window;
}

function openAuthNavigation(open, url, name, specs) {
  if (isAppleAuthPopup(url, name)) {
    const opened = open.call(window, url, name, specs);
    if (opened) return opened;
  }
  if (shouldNavigateAuthInCurrentWindow() && canNavigateAuthUrl(url)) return navigateInCurrentWindow(url);
  const opened = open.call(window, url, name, specs);
  return opened || navigateInCurrentWindow(url);
}

// A page that closes its window right after a navigation call would
// otherwise cut that call off.
function deferWindowClose() {
  if (!isMacDesktop() || window !== window.top) return;
  const engineClose = window.close;
  let closing = false;
  window.close = function () {
    if (closing) return;
    closing = true;
    setTimeout(() => engineClose.call(window), WINDOW_CLOSE_DELAY_MS);
  };
}

function isSignInLink(url) {
  return isAuthLink(url) === true;
}

function isSignInPopup(url, name) {
  return isAuthPopup(url, name) === true;
}

function isNewWindowEnabled() {
  return !!getPageConfig().new_window;
}

function anchorTarget(anchor) {
  return String(anchor.getAttribute('target') || '').toLowerCase();
}

function hasDownloadName(anchor) {
  const name = anchor.getAttribute('download');
  return typeof name === 'string' && name !== '';
}

function anchorAddress(anchor) {
  return typeof anchor.href === 'string' ? anchor.href : '';
}

// ===========================================================================
// The DOMContentLoaded step
// ===========================================================================

function setUpMainFrame() {
  // 1. The native handle, the page configuration and the internal matcher.
  const native = nativeAtStart;
  const appWindow = native.window.getCurrentWindow();
  const invoke = native.core.invoke;
  const config = getPageConfig();
  const forceInternalNavigation = config.force_internal_navigation === true;
  const matchesInternalUrl = createInternalUrlMatcher(config.internal_url_regex);
  const savedOpen = window.open;
  const nativeDownloadAnchors = new WeakSet();
  let pendingBlankLink = null;

  function callNative(command, args) {
    try {
      return Promise.resolve(invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function isInternalUrl(url) {
    return matchesInternalUrl(url, location.href);
  }

  // ---- Downloads -----------------------------------------------------------

  function isSpecialDownload(url) {
    return typeof url === 'string' && (url.startsWith('blob') || url.startsWith('data'));
  }

  function isDownloadRequired(url, anchor) {
    return (!!anchor && hasDownloadName(anchor)) || isDownloadableFile(url);
  }

  // The engine downloads through an anchor of its own; click routing passes
  // such anchors by.
  function triggerNativeDownload(url, filename) {
    const anchor = document.createElement('a');
    anchor.href = url;
    anchor.download = filename || '';
    anchor.style.display = 'none';
    nativeDownloadAnchors.add(anchor);
    (document.body || document.documentElement).appendChild(anchor);
    anchor.click();
    anchor.remove();
  }

  function isSameOrigin(url) {
    try {
      return new URL(url, location.href).origin === location.origin;
    } catch (_) {
      return false;
    }
  }

  function downloadFile(url, filename) {
    if (window.lumoNativeDownloads === true && (isSpecialDownload(url) || isSameOrigin(url))) {
      triggerNativeDownload(url, filename);
      return Promise.resolve();
    }
    const parsed = parseAddress(url);
    const params = {
      url: parsed ? parsed.href : String(url),
      filename,
      language: getUserLanguage(),
      user_agent: navigator.userAgent,
      page_url: location.href,
    };
    return callNative('download_file', { params }).catch((error) => {
      const text = String(error && error.message !== undefined ? error.message : error);
      // Refused for this page's origin: the engine downloads it instead.
      if (/^(?:Command )?download_file not allowed\b/.test(text)) {
        triggerNativeDownload(url, filename);
        return;
      }
      console.error('Failed to download file:', filename, error);
      showDownloadError(filename);
    });
  }

  // ---- Link routing --------------------------------------------------------

  function handleExternalLink(url) {
    if (isSpecialDownload(url)) {
      console.warn('Cannot open special URL with shell:', url);
      return;
    }
    openWithSystem(url).catch((error) => console.error('Failed to open URL with shell:', url, error));
  }

  function opensInBrowser(event) {
    if (isMacDesktop()) return event.metaKey;
    return isNonMacDesktop() && event.ctrlKey;
  }

  function openLinkInBrowser(event, anchor) {
    if (!anchor) return false;
    const href = anchorAddress(anchor);
    if (!href || hasDownloadName(anchor) || shouldBypassLumoLinkHandling(anchor.getAttribute('href'))) return false;
    let url;
    try {
      url = new URL(href);
    } catch (_) {
      return false;
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
    event.preventDefault();
    event.stopImmediatePropagation();
    handleExternalLink(url.href);
    return true;
  }

  function restoreTargetLater(anchor, requested) {
    setTimeout(() => {
      if (requested === null) anchor.removeAttribute('target');
      else anchor.setAttribute('target', requested);
    }, 0);
  }

  // The page's own click handler may still give the link an address.
  function holdAddresslessNewTabLink(event, anchor) {
    const requested = anchor.getAttribute('target');
    pendingBlankLink = { event, anchor, url: null };
    anchor.setAttribute('target', '_self');
    restoreTargetLater(anchor, requested);
  }

  // "_self" for this click, so the engine never turns it into a window of the
  // system browser and the page's own handler can still route it.
  function keepInternalNewTabLinkInApp(event, anchor, url) {
    const requested = anchor.getAttribute('target');
    anchor.setAttribute('target', '_self');
    if (!isNewWindowEnabled()) return;
    pendingBlankLink = { event, anchor, url };
    restoreTargetLater(anchor, requested);
  }

  function detectAnchorElementClick(event) {
    const target = event.target;
    if (!target || typeof target.closest !== 'function') return;
    const anchor = target.closest('a');
    if (anchor && nativeDownloadAnchors.has(anchor)) return;
    if (opensInBrowser(event) && openLinkInBrowser(event, anchor)) return;
    if (!anchor) return;
    const href = anchorAddress(anchor);
    const targetName = anchorTarget(anchor);
    if (!href) {
      if (targetName === '_blank') holdAddresslessNewTabLink(event, anchor);
      return;
    }
    if (shouldBypassLumoLinkHandling(anchor.getAttribute('href'))) return;
    const url = new URL(href);
    // Left to the protocol rule, last in the bubble phase, so page handlers
    // may cancel first.
    if (url.protocol === 'mailto:' || url.protocol === 'tel:') return;
    const address = url.href;
    const filename = hasDownloadName(anchor) ? anchor.getAttribute('download') : getFilenameFromUrl(address);

    if (isSignInLink(address)) {
      console.log('[Lumo] Handling OAuth navigation in-app:', address);
      event.preventDefault();
      event.stopImmediatePropagation();
      if (isNewWindowEnabled()) openAuthNavigation(savedOpen, address, '_blank', AUTH_WINDOW_FEATURES);
      else navigateInCurrentWindow(address);
      return;
    }

    if (targetName === '_blank' || targetName === '_new') {
      if (forceInternalNavigation) {
        event.preventDefault();
        event.stopImmediatePropagation();
        navigateInCurrentWindow(address);
      } else if (isInternalUrl(address)) {
        keepInternalNewTabLinkInApp(event, anchor, address);
      } else {
        event.preventDefault();
        // "_new" leaves the click to the page's handlers as well.
        if (targetName === '_blank') event.stopImmediatePropagation();
        handleExternalLink(address);
      }
      return;
    }

    if (isDownloadRequired(address, anchor)) {
      if (isSpecialDownload(address)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      downloadFile(address, filename);
      return;
    }

    if (targetName === '' || targetName === '_self') {
      if (isPreviewableMedia(address) || isInternalUrl(address) || forceInternalNavigation) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      handleExternalLink(address);
    }
  }

  function routeLateNewTabLink(event, anchor) {
    let url;
    try {
      url = new URL(anchorAddress(anchor));
    } catch (_) {
      return;
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
    const address = url.href;
    if (forceInternalNavigation || isSignInLink(address)) {
      event.preventDefault();
      navigateInCurrentWindow(address);
    } else if (isInternalUrl(address)) {
      if (isNewWindowEnabled()) {
        event.preventDefault();
        savedOpen.call(window, address, '_blank');
      }
    } else {
      event.preventDefault();
      handleExternalLink(address);
    }
  }

  function openUnhandledBlankLink(event) {
    const held = pendingBlankLink;
    pendingBlankLink = null;
    if (!held || held.event !== event || event.defaultPrevented) return;
    if (held.url) {
      event.preventDefault();
      savedOpen.call(window, held.url, '_blank');
      return;
    }
    routeLateNewTabLink(event, held.anchor);
  }

  function openMiddleClickedLink(event) {
    if (event.button !== 1) return;
    const target = event.target;
    if (!target || typeof target.closest !== 'function') return;
    openLinkInBrowser(event, target.closest('a'));
  }

  function openWindow(url, name, specs) {
    url = normalizePopupUrl(url);
    const href = normalizeAnchorHref(url);
    // A two-stage popup needs a window proxy of its own.
    if (/^about:blank(?:[?#]|$)/i.test(href)) return savedOpen.call(window, url, name, specs);
    if (href.startsWith('#')) return navigateInCurrentWindow(new URL(href, location.href).href);
    if (shouldBypassLumoLinkHandling(url)) return savedOpen.call(window, url, name, specs);

    if (opensSignInPopups() && requestsPopupWindow(name, specs)) {
      let popupAddress = '';
      try {
        popupAddress = new URL(url, location.href).href;
      } catch (_) {
        popupAddress = '';
      }
      const ownSite = window === window.top
        ? isInternalUrl(popupAddress)
        : matchesInternalUrl(popupAddress, config.url || location.href);
      if (/^https?:/i.test(popupAddress) && (isSignInPopup(popupAddress, name) || (!isNewWindowEnabled() && ownSite))) {
        const opened = savedOpen.call(window, popupAddress, name, specs);
        if (opened) return opened;
      }
    }

    const base = location.origin + location.pathname;
    if (isSignInPopup(url, name)) {
      let resolved = url;
      try {
        resolved = new URL(url, base).href;
      } catch (_) {
        resolved = url;
      }
      return openAuthNavigation(savedOpen, resolved, name, specs);
    }

    let address;
    try {
      address = new URL(url, base).href;
    } catch (_) {
      return savedOpen.call(window, url, name, specs);
    }
    if (!isInternalUrl(address)) {
      if (forceInternalNavigation) return savedOpen.call(window, address, name, specs);
      // Outside the application only with the user's gesture, as browsers
      // block popups.
      if (takeTransientActivation()) handleExternalLink(address);
      return null;
    }
    if (!isNewWindowEnabled()) return navigateInCurrentWindow(address);
    return savedOpen.call(window, address, name, specs);
  }

  // ---- Context menu --------------------------------------------------------

  const chinese = isChineseLanguage();
  const MENU_TEXTS = chinese
    ? { downloadImage: '下载图片', downloadVideo: '下载视频', downloadFile: '下载文件', copyAddress: '复制地址',
      openInBrowser: '浏览器打开' }
    : { downloadImage: 'Download Image', downloadVideo: 'Download Video', downloadFile: 'Download File',
      copyAddress: 'Copy Address', openInBrowser: 'Open in Browser' };

  const MENU_THEMES = {
    dark: { background: '#2d2d2d', border: '1px solid #404040', color: '#ffffff',
      shadow: '0 4px 16px rgba(0, 0, 0, 0.4)', hoverBackground: '#404040' },
    light: { background: '#ffffff', border: '1px solid #e0e0e0', color: '#333333',
      shadow: '0 4px 16px rgba(0, 0, 0, 0.15)', hoverBackground: '#d0d0d0' },
  };

  const MENU_CONFIG = {
    id: 'lumo-context-menu', minWidth: '120px', borderRadius: '6px', fontSize: '13px', zIndex: '999999',
    fontFamily: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif", itemPadding: '8px 16px',
    itemLineHeight: '1.2', itemBorderRadius: '3px', itemTransition: 'background-color 0.1s ease',
  };

  function getTheme() {
    const dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
    return MENU_THEMES[dark ? 'dark' : 'light'] || MENU_THEMES.light;
  }

  function getMenuStyles(theme) {
    return {
      menu: `position:fixed;background:${theme.background};border:${theme.border};box-shadow:${theme.shadow};`
        + `border-radius:${MENU_CONFIG.borderRadius};padding:4px 0;min-width:${MENU_CONFIG.minWidth};`
        + `font-family:${MENU_CONFIG.fontFamily};font-size:${MENU_CONFIG.fontSize};color:${theme.color};`
        + `z-index:${MENU_CONFIG.zIndex};display:none;user-select:none;-webkit-user-select:none;`,
      item: `padding:${MENU_CONFIG.itemPadding};cursor:pointer;user-select:none;-webkit-user-select:none;`
        + `font-weight:400;line-height:${MENU_CONFIG.itemLineHeight};transition:${MENU_CONFIG.itemTransition};`
        + `white-space:nowrap;border-radius:${MENU_CONFIG.itemBorderRadius};margin:2px 4px;border-bottom:none;`,
    };
  }

  function createContextMenu(theme) {
    const menu = document.createElement('div');
    menu.id = MENU_CONFIG.id;
    menu.style.cssText = getMenuStyles(theme).menu;
    (document.body || document.documentElement).appendChild(menu);
    return menu;
  }

  function createMenuItem(text, action, theme) {
    const item = document.createElement('div');
    item.style.cssText = getMenuStyles(theme).item;
    item.textContent = text;
    item.addEventListener('mouseenter', () => {
      item.style.backgroundColor = theme.hoverBackground;
    });
    item.addEventListener('mouseleave', () => {
      item.style.backgroundColor = 'transparent';
    });
    item.addEventListener('click', (event) => {
      event.preventDefault();
      event.stopPropagation();
      action();
      hideContextMenu();
    });
    return item;
  }

  function showContextMenu(x, y, items) {
    const existing = document.getElementById(MENU_CONFIG.id);
    if (existing) existing.remove();
    // Made anew at each opening, so the current colour scheme applies.
    const theme = getTheme();
    const menu = createContextMenu(theme);
    for (const { text, action } of items) menu.appendChild(createMenuItem(text, action, theme));
    menu.style.left = `${x}px`;
    menu.style.top = `${y}px`;
    menu.style.display = 'block';
    const rect = menu.getBoundingClientRect();
    if (rect.right > window.innerWidth) menu.style.left = `${x - rect.width}px`;
    if (rect.bottom > window.innerHeight) menu.style.top = `${y - rect.height}px`;
  }

  function hideContextMenu() {
    const menu = document.getElementById(MENU_CONFIG.id);
    if (menu) menu.style.display = 'none';
  }

  function downloadImage(url) {
    let address = String(url);
    if (address.startsWith('/')) {
      address = location.origin + address;
    } else if (address.startsWith('./')
      || !(address.startsWith('http') || address.startsWith('data:') || address.startsWith('blob:'))) {
      try {
        address = new URL(address, location.href).href;
      } catch (_) {
        // Kept as it is; the download reports the failure.
      }
    }
    const filename = getFilenameFromUrl(address) || 'image';
    if (isSpecialDownload(address)) triggerNativeDownload(address, filename);
    else downloadFile(address, filename);
  }

  function backgroundImageAddress(element) {
    const image = element && element.style ? element.style.backgroundImage : '';
    if (!image) return null;
    const match = /url\(\s*(['"]?)(.*?)\1\s*\)/.exec(image);
    return match && match[2] ? match[2] : null;
  }

  function getMediaInfo(element) {
    if (!element || element.nodeType !== Node.ELEMENT_NODE) return { isMedia: false };
    if (element.tagName === 'IMG' && element.src) return { isMedia: true, url: element.src, type: 'image' };
    if (element.tagName === 'VIDEO' && (element.src || element.currentSrc)) {
      return { isMedia: true, url: element.src || element.currentSrc, type: 'video' };
    }
    let image = backgroundImageAddress(element);
    if (!image && element.parentElement) image = backgroundImageAddress(element.parentElement.closest('[style*="background-image"]'));
    return image ? { isMedia: true, url: image, type: 'image' } : { isMedia: false };
  }

  function copyAddress(url) {
    const clipboard = navigator.clipboard;
    if (clipboard && typeof clipboard.writeText === 'function') clipboard.writeText(url);
  }

  function buildMenuItems(kind, data) {
    const url = data.url;
    const common = [
      { text: MENU_TEXTS.copyAddress, action: () => copyAddress(url) },
      { text: MENU_TEXTS.openInBrowser, action: () => openWithSystem(url) },
    ];
    if (kind === 'media') {
      const text = data.type === 'video' ? MENU_TEXTS.downloadVideo : MENU_TEXTS.downloadImage;
      return [{ text, action: () => downloadImage(url) }, ...common];
    }
    if (isDownloadableFile(url)) {
      return [{ text: MENU_TEXTS.downloadFile, action: () => downloadFile(url, getFilenameFromUrl(url)) }, ...common];
    }
    return common;
  }

  function handleContextMenu(event) {
    const target = event.target;
    const media = getMediaInfo(target);
    let link = null;
    if (!media.isMedia && target && typeof target.closest === 'function') {
      const anchor = target.closest('a');
      if (anchor && anchorAddress(anchor)) link = anchorAddress(anchor);
    }
    // Anything else keeps the engine's own menu.
    if (!media.isMedia && !link) return;
    event.preventDefault();
    event.stopPropagation();
    const items = media.isMedia ? buildMenuItems('media', media) : buildMenuItems('link', { url: link });
    showContextMenu(event.clientX, event.clientY, items);
  }

  // 2. The drag strip.
  installDragStrip(appWindow);

  // 3. Shortcuts.
  if (config.disabled_web_shortcuts !== true) {
    document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
    document.addEventListener('keydown', noteShortcutKeydown, true);
    document.addEventListener('keyup', handleWebShortcut, true);
    window.addEventListener('keydown', handleWindowShortcut);
  }

  // 4. Clipboard repairs, also with the web shortcuts off.
  document.addEventListener('keydown', handleClipboardShortcut, true);
  document.addEventListener('keyup', handleClipboardPasteFallback, true);
  document.addEventListener('paste', handlePaste, true);

  // 5. Link routing: document capture before the page's handlers, window
  // bubble after all of them.
  window.addEventListener('click', (event) => handleProtocolLinkClick(event, handleExternalLink));
  window.addEventListener('click', openUnhandledBlankLink);
  document.addEventListener('click', detectAnchorElementClick, true);
  document.addEventListener('auxclick', openMiddleClickedLink, true);

  // 6. window.open.
  window.open = openWindow;

  // 7. The default zoom.
  try {
    setDefaultZoom();
  } catch (error) {
    console.log(error);
  }

  // 8. The input-method Enter guard.
  document.addEventListener('keydown', handleInputMethodEnter, true);

  // 9. The context menu.
  document.addEventListener('contextmenu', handleContextMenu, true);
  document.addEventListener('click', hideContextMenu);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') hideContextMenu();
  });
}

// ===========================================================================
// Notifications and the launcher badge
// ===========================================================================

const MAX_TRACKED_NOTIFICATIONS = 200;
const FOCUS_CLICK_WINDOW_MS = 60000;

// Installed at document start, so a page's feature test already finds it.
function installNotificationBridge() {
  const native = window.__LUMO_NATIVE__;
  const core = native && native.core;
  if (!core || typeof core.invoke !== 'function') return;
  if (typeof EventTarget !== 'function' || typeof Event !== 'function') return;
  const invoke = core.invoke;

  function call(command, args) {
    try {
      return Promise.resolve(invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function ignore() {}

  function warnWithdrawFailure(error) {
    console.warn('[Lumo] Failed to withdraw notification:', error);
  }

  let permVal = 'granted';
  let pageManagedBadge = false;
  let autoBadgeActive = false;
  const liveNotifications = new Map();
  let notifSeq = 0;
  let interactionSeq = 0;
  let pendingFocusClick = null;

  // A document fragment carries native event state where the engine's
  // EventTarget cannot be constructed.
  let NotificationBase = EventTarget;
  try {
    new EventTarget();
  } catch (_) {
    NotificationBase = class extends EventTarget {
      constructor() {
        const fragment = document.createDocumentFragment();
        Object.setPrototypeOf(fragment, new.target.prototype);
        return fragment;
      }
    };
  }

  function forget(notification) {
    liveNotifications.delete(notification._id);
    if (pendingFocusClick && pendingFocusClick.id === notification._id) pendingFocusClick = null;
  }

  function textOf(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function absoluteIcon(icon) {
    if (icon.startsWith('//')) return location.protocol + icon;
    if (icon.startsWith('/')) return location.origin + icon;
    return icon;
  }

  function incrementAutoBadge() {
    if (pageManagedBadge) return;
    autoBadgeActive = true;
    call('increment_dock_badge').catch(ignore);
  }

  // The user is reading the page: a later focus is a switch of application,
  // not a notification click, and the automatic count is done.
  function clearAutoBadge() {
    interactionSeq += 1;
    pendingFocusClick = null;
    if (autoBadgeActive && !pageManagedBadge) {
      autoBadgeActive = false;
      call('clear_dock_badge').catch(ignore);
    }
  }

  // What pages read through the prototype's read-only accessors, as on the
  // engine's own Notification.
  const READ_ONLY = ['title', 'body', 'tag', 'icon', 'dir', 'lang'];
  const readOnlyValues = new WeakMap();

  class LumoNotification extends NotificationBase {
    constructor(title, options) {
      if (arguments.length === 0) throw new TypeError('Not enough arguments');
      super();
      const settings = options && typeof options === 'object' ? options : {};
      readOnlyValues.set(this, {
        title: textOf(title),
        body: textOf(settings.body),
        tag: textOf(settings.tag),
        dir: settings.dir || 'auto',
        lang: textOf(settings.lang),
        icon: absoluteIcon(textOf(settings.icon)),
      });
      this.data = settings.data === undefined ? null : settings.data;
      this.silent = settings.silent === undefined ? false : Boolean(settings.silent);
      this.requireInteraction = settings.requireInteraction === undefined ? false : Boolean(settings.requireInteraction);
      this.timestamp = settings.timestamp === undefined ? Date.now() : settings.timestamp;

      notifSeq += 1;
      const sequence = notifSeq;
      // Letters, digits and "-" only: the native side's id rule.
      const id = `lumo-${sequence}-${Math.random().toString(36).slice(2, 10)}`;
      Object.defineProperty(this, '_id', { value: id, enumerable: false });
      Object.defineProperty(this, '_handlers', { value: {}, enumerable: false });

      if (this.tag) {
        for (const other of Array.from(liveNotifications.values())) {
          if (other.tag === this.tag) other.close();
        }
      }
      liveNotifications.set(id, this);
      while (liveNotifications.size > MAX_TRACKED_NOTIFICATIONS) liveNotifications.values().next().value.close();

      const background = typeof document.hasFocus === 'function' ? !document.hasFocus() : true;
      const createdAt = Date.now();
      const interactionAtCreation = interactionSeq;
      // Replies may arrive out of order: every decision below compares with
      // the live entry, the newest sequence and the interaction count.
      pendingFocusClick = null;

      const params = { id, title: this.title, body: this.body, icon: this.icon, silent: this.silent };
      call('send_notification', { params }).then((outcome) => {
        if (liveNotifications.get(id) !== this) {
          call('close_notification', { id }).catch(warnWithdrawFailure);
          return;
        }
        const unread = interactionSeq === interactionAtCreation;
        if (outcome && outcome.suppressed) {
          forget(this);
          if (unread && !pageManagedBadge) autoBadgeActive = true;
          return;
        }
        if (unread && sequence === notifSeq && background && !(outcome && outcome.nativeClick)) {
          pendingFocusClick = { id, at: createdAt };
        }
        this.dispatchEvent(new Event('show'));
        if (unread) incrementAutoBadge();
      }, () => {
        if (liveNotifications.get(id) !== this) return;
        forget(this);
        this.dispatchEvent(new Event('error'));
      });
    }

    close() {
      if (liveNotifications.get(this._id) !== this) return;
      forget(this);
      call('close_notification', { id: this._id }).catch(warnWithdrawFailure);
      // Later, so a "close" handler that raises a same-tag notification does
      // not run inside a constructor that is still replacing.
      setTimeout(() => this.dispatchEvent(new Event('close')), 0);
    }

    static requestPermission(callback) {
      if (typeof callback === 'function') callback(permVal);
      return Promise.resolve(permVal);
    }
  }

  for (const type of ['click', 'close', 'show', 'error']) {
    Object.defineProperty(LumoNotification.prototype, `on${type}`, {
      get() {
        return this._handlers[type] || null;
      },
      set(handler) {
        const previous = this._handlers[type];
        if (previous) this.removeEventListener(type, previous);
        delete this._handlers[type];
        if (typeof handler === 'function') {
          this._handlers[type] = handler;
          this.addEventListener(type, handler);
        }
      },
      enumerable: true,
      configurable: true,
    });
  }

  for (const name of READ_ONLY) {
    Object.defineProperty(LumoNotification.prototype, name, {
      get() {
        const values = readOnlyValues.get(this);
        if (!values) throw new TypeError(`The Notification.${name} getter can only be used on instances of Notification`);
        return values[name];
      },
      enumerable: true,
      configurable: true,
    });
  }
  Object.defineProperty(LumoNotification.prototype, Symbol.toStringTag, { value: 'Notification', configurable: true });
  Object.defineProperty(LumoNotification, 'name', { value: 'Notification', configurable: true });
  Object.defineProperty(LumoNotification, 'length', { value: 1, configurable: true });

  Object.defineProperty(LumoNotification, 'permission', {
    get: () => permVal,
    set: (value) => {
      permVal = value;
    },
    enumerable: true,
    configurable: true,
  });

  function notificationClick(id) {
    const notification = liveNotifications.get(id);
    if (!notification) return;
    pendingFocusClick = null;
    notification.dispatchEvent(new Event('click'));
  }

  function setAppBadge(count) {
    if (count === undefined) {
      pageManagedBadge = true;
      autoBadgeActive = false;
      return call('set_dock_badge_label', { label: '•' }).then(ignore, ignore);
    }
    const value = Number(count);
    if (!Number.isFinite(value)) return Promise.reject(new TypeError('Badge count must be a finite number.'));
    const whole = Math.floor(value);
    autoBadgeActive = false;
    if (whole <= 0) {
      pageManagedBadge = false;
      return call('clear_dock_badge').then(ignore, ignore);
    }
    pageManagedBadge = true;
    return call('set_dock_badge', { count: Math.min(whole, 99999) }).then(ignore, ignore);
  }

  function clearAppBadge() {
    pageManagedBadge = false;
    autoBadgeActive = false;
    return call('clear_dock_badge').then(ignore, ignore);
  }

  window.addEventListener('focus', () => {
    interactionSeq += 1;
    const pending = pendingFocusClick;
    pendingFocusClick = null;
    if (!pending || Date.now() - pending.at > FOCUS_CLICK_WINDOW_MS) return;
    const notification = liveNotifications.get(pending.id);
    if (notification) notification.dispatchEvent(new Event('click'));
  });
  document.addEventListener('click', clearAutoBadge, true);
  document.addEventListener('keydown', clearAutoBadge, true);

  try {
    Object.defineProperty(window, 'Notification', { value: LumoNotification, configurable: true, writable: true });
  } catch (_) {
    // The page keeps the engine's Notification.
  }
  try {
    Object.defineProperty(window, '__lumoNotificationClick', { value: notificationClick, configurable: true, writable: true });
  } catch (_) {
    // Only platforms with exact click reports call it.
  }
  try {
    Object.defineProperty(navigator, 'setAppBadge', { value: setAppBadge, configurable: true, writable: true });
    Object.defineProperty(navigator, 'clearAppBadge', { value: clearAppBadge, configurable: true, writable: true });
  } catch (_) {
    // The page has no badge interface then.
  }
}

// ===========================================================================
// Installation, before any script of the page
// ===========================================================================

deferWindowClose();
document.addEventListener('DOMContentLoaded', setUpMainFrame);
installNotificationBridge();

// For site styles and the user's own script; assigned, not declared, so a
// page's own declaration of one of these names shadows it without error.
window.getDesktopPlatform = getDesktopPlatform;
window.isNonMacDesktop = isNonMacDesktop;
window.hasImmersiveHeader = hasImmersiveHeader;
window.getUserLanguage = getUserLanguage;
window.isChineseLanguage = isChineseLanguage;
