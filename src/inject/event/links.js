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

function openAuthNavigation(open, url, name, windowFeatures) {
  if (isAppleAuthPopup(url, name)) {
    const opened = open.call(window, url, name, windowFeatures);
    if (opened) return opened;
  }
  if (shouldNavigateAuthInCurrentWindow() && canNavigateAuthUrl(url)) return navigateInCurrentWindow(url);
  const opened = open.call(window, url, name, windowFeatures);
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
