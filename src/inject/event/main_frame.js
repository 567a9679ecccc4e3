// ===========================================================================
// The DOMContentLoaded step
// ===========================================================================

// setUpMainFrame runs once the document is parsed. Its closures over the
// native handle and the page configuration are the files main_frame_*.js,
// which continue this function; main_frame_listeners.js ends it.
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
