// ===========================================================================
// Navigation and zoom
// ===========================================================================
const ZOOM_STORAGE_KEY = 'htmlZoom';
const MIN_ZOOM = 30;
const MAX_ZOOM = 200;
const ZOOM_STEP = 10;
const LOCAL_CONTENT_BASE = 'appasset://localhost/';
const LOCAL_CONTENT_BASE_WINDOWS = 'http://appasset.localhost/';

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
  invokeNative('webview_navigate', { action }).catch(() => fallbackNavigate(action));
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
  invokeNative('set_zoom', { percent }).catch(() => {});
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
