// Link rules shared by the page scripts of every frame: popup addresses and
// features, the site a host belongs to, which addresses count as internal,
// mail and telephone links, the user's gesture, and what window.open may be
// called on. Not installed on its own: the window builder puts this text into
// the function scope of each script that uses it, so these names are never
// globals of the page and a site's own declaration of the same name neither
// fails nor replaces them.

// The page configuration as it stood at document start, before any script
// of the page ran: a site may later assign or declare a global of that name.
const pageConfigAtStart = window.lumoConfig || {};

// The shell refuses a popup with an empty address before the new-window
// handler sees it, so an absent or blank address opens about:blank instead.
function normalizePopupUrl(url) {
  if (url === undefined) return 'about:blank';
  if (typeof url === 'string' && url.trim() === '') return 'about:blank';
  return url;
}

// window.open without an address (none given, or the empty text) under the
// name of a window that may exist already: the engine hands that window back
// as it stands and loads nothing in it, and only a window it has to create
// starts at about:blank. An address of about:blank would load it anew.
function namesWindowWithoutAddress(url, name) {
  if (url !== undefined && url !== '') return false;
  if (name === undefined || name === null || name === '') return false;
  return String(name).toLowerCase() !== '_blank';
}

// A sized window is a flow the page finishes through window.opener (a
// sign-in popup hands its result back and closes itself), so only such
// calls count as popup requests.
function requestsPopupWindow(name, windowFeatures) {
  if (typeof windowFeatures !== 'string') return false;
  const target = String(name === undefined || name === null ? '' : name).toLowerCase();
  if (target === '_self' || target === '_top' || target === '_parent') return false;

  const features = new Map();
  for (const piece of windowFeatures.replace(/\s*=\s*/g, '=').split(/[\s,]+/)) {
    if (!piece) continue;
    const parts = piece.split('=');
    features.set(parts[0].toLowerCase(), (parts.length > 1 ? parts[1] : '').toLowerCase());
  }
  const enabled = (key) => {
    if (!features.has(key)) return false;
    const value = features.get(key);
    return value !== '0' && value !== 'no' && value !== 'false';
  };

  // Without an opener the popup cannot be handed its address afterwards.
  if (enabled('noopener') || enabled('noreferrer')) return false;
  if (features.has('popup')) return enabled('popup');
  return ['width', 'height', 'innerwidth', 'innerheight'].some((key) => {
    if (!features.has(key)) return false;
    return parseFloat(features.get(key)) > 0;
  });
}

// Sized sign-in popups stay inside the application everywhere but on Linux,
// where the web view cannot hand such a popup back to its opener reliably.
function opensSignInPopups() {
  let platform = '';
  if (typeof navigator !== 'undefined' && navigator) {
    platform = (navigator.userAgentData && navigator.userAgentData.platform) ||
      navigator.platform || navigator.userAgent || '';
  }
  return !/linux/i.test(String(platform));
}

// Two-label suffixes under which a site's own domain has three labels.
const MULTI_PART_PUBLIC_SUFFIXES = [
  'co.uk', 'org.uk', 'ac.uk', 'gov.uk',
  'com.au', 'net.au', 'org.au',
  'co.jp', 'ne.jp', 'or.jp',
  'co.kr', 'co.in',
  'com.br', 'com.cn', 'com.tw', 'com.hk', 'com.sg',
  'github.io', 'gitlab.io', 'pages.dev',
];

function getRootDomain(hostname) {
  const host = String(hostname === undefined || hostname === null ? '' : hostname).toLowerCase();
  if (!host) return '';
  const labels = host.split('.').filter((label) => label !== '');
  if (labels.length <= 1) return host;
  const lastTwo = labels.slice(-2).join('.');
  if (MULTI_PART_PUBLIC_SUFFIXES.includes(lastTwo) && labels.length >= 3) return labels.slice(-3).join('.');
  return lastTwo;
}

// With a configured pattern only the pattern decides; without one, an
// address is internal when it belongs to the same site as the base.
function createInternalUrlMatcher(pattern) {
  let regex = null;
  if (typeof pattern === 'string' && pattern !== '') {
    try {
      regex = new RegExp(pattern);
    } catch (error) {
      console.error('[Lumo] Invalid internal_url_regex pattern:', error);
    }
  }
  return function matchesInternalUrl(url, baseUrl) {
    if (regex) return regex.test(url);
    try {
      const target = new URL(url);
      const base = new URL(baseUrl);
      return target.hostname === base.hostname || getRootDomain(target.hostname) === getRootDomain(base.hostname);
    } catch (error) {
      return false;
    }
  };
}

// A bubbling click listener on window: the page's own handlers run first
// and may keep a mail or telephone link for themselves by cancelling it.
function handleProtocolLinkClick(event, openExternal) {
  if (!event || event.defaultPrevented) return;
  const target = event.target;
  const anchor = target && typeof target.closest === 'function' ? target.closest('a[href]') : null;
  if (!anchor || anchor.hasAttribute('download')) return;
  const frameTarget = anchor.getAttribute('target');
  if (frameTarget && frameTarget !== '_blank' && frameTarget !== '_new' && frameTarget !== '_self') return;
  const href = anchor.href;
  if (typeof href !== 'string' || !/^(mailto|tel):/i.test(href)) return;
  const config = pageConfigAtStart;
  if (config.force_internal_navigation) return;
  const matcher = createInternalUrlMatcher(config.internal_url_regex);
  if (matcher(href, config.url || window.location.href)) return;
  event.preventDefault();
  openExternal(href);
}

// window.open as the standard has it for every operation of a window: called
// on something that is no window it throws a TypeError, on a window of
// another site a SecurityError, and without a receiver it acts on this
// window. The engine's own check decides, through atob, taken at document
// start: an operation of the window that changes nothing.
const engineAtob = window.atob;

function checkOpenReceiver(receiver) {
  try {
    engineAtob.call(receiver, '');
  } catch (error) {
    if (error instanceof TypeError) throw new TypeError('Can only call Window.open on instances of Window');
    throw error;
  }
}

// Transient user activation as the engine keeps it, read through the getter
// taken at document start (a page cannot make it say yes), and used up by
// one opening, as a browser lets one gesture open one popup. Returns the
// function that takes it.
function transientActivationTaker() {
  const activation = navigator.userActivation;
  const prototype = activation ? Object.getPrototypeOf(activation) : null;
  const descriptor = prototype ? Object.getOwnPropertyDescriptor(prototype, 'isActive') : null;
  const readActive = descriptor && descriptor.get;
  const apply = Reflect.apply;
  let used = false;
  for (const type of ['keydown', 'mousedown', 'pointerdown', 'touchend']) {
    window.addEventListener(type, (event) => {
      if (event.isTrusted) used = false;
    }, true);
  }
  return function takeTransientActivation() {
    let active = false;
    try {
      active = !!readActive && apply(readActive, activation, []) === true;
    } catch (error) {
      active = false;
    }
    if (!active || used) return false;
    used = true;
    return true;
  };
}
