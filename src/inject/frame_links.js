// Embedded frames get none of the main-frame scripts, so links to other
// sites inside them would open in the frame itself. This bridge hands such
// links to the native side, which opens them outside the application.
// Internal, sign-in and blank popups keep the engine's own behaviour.
//
// A frame is often someone else's page (an advertisement, a widget), so only
// what the user did is handed on: a trusted click on a link, or a window.open
// made with the user's gesture. The address goes out on the window's own
// page channel (named by `frameLinkChannel`), never as a window message,
// which every listener of the top page would read. Page code can post on that channel too, so each text
// starts with `frameLinkProof`, the window's secret that the window builder
// declares in this script's scope alone; the channel and its posting
// function are taken before any page script runs, so the secret is never
// handed to anything page code could have replaced.
(function () {
  'use strict';
  if (window === window.top) return;

  const config = pageConfigAtStart;
  const isInternal = createInternalUrlMatcher(config.internal_url_regex);
  const engineOpen = window.open;
  const takeTransientActivation = transientActivationTaker();
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[frameLinkChannel];
  const post = channel ? channel.postMessage.bind(channel) : null;

  function openOutside(url) {
    if (post) post(frameLinkProof + url);
  }

  // The top document's origin: a frame may not read its address, but links
  // that are internal or sign-in pages for the top document stay in the frame.
  function topOrigin() {
    try {
      const ancestors = location.ancestorOrigins;
      const origin = ancestors && ancestors.length ? ancestors[ancestors.length - 1] : '';
      return origin && origin !== 'null' ? origin : null;
    } catch (error) {
      return null;
    }
  }

  function resolve(address) {
    return new URL(address, document.baseURI);
  }

  function externalDestination(address, name) {
    try {
      if (config.force_internal_navigation === true) return null;
      if (typeof address !== 'string') return null;
      const trimmed = address.trim();
      if (trimmed === '' || trimmed.startsWith('#')) return null;
      const resolved = resolve(address);
      if (!['http:', 'https:', 'mailto:', 'tel:'].includes(resolved.protocol)) return null;
      const href = resolved.href;
      if (isAuthPopup(href, name)) return null;
      if (isInternal(href, config.url)) return null;
      const top = topOrigin();
      if (top !== null && (isInternal(href, top) || matchesAuthUrl(href, top))) return null;
      return href;
    } catch (error) {
      return null;
    }
  }

  function signInPopupRequest(name, windowFeatures) {
    return opensSignInPopups() && requestsPopupWindow(name, windowFeatures);
  }

  function popupDestination(address, name, windowFeatures) {
    try {
      if (!signInPopupRequest(name, windowFeatures)) return null;
      if (typeof address !== 'string') return null;
      const trimmed = address.trim();
      if (trimmed === '' || trimmed.startsWith('#')) return null;
      const resolved = resolve(trimmed);
      if (resolved.protocol !== 'http:' && resolved.protocol !== 'https:') return null;
      const href = resolved.href;
      if (isAuthPopup(href, name)) return href;
      if (config.new_window !== true && isInternal(href, config.url)) return href;
      return null;
    } catch (error) {
      return null;
    }
  }

  // Named as the engine's own, and like it without declared parameters
  // (every argument of window.open is optional).
  window.open = function open(...args) {
    checkOpenReceiver(this);
    const [, name, windowFeatures] = args;
    if (namesWindowWithoutAddress(args[0], name)) return engineOpen.call(window, '', name, windowFeatures);
    const url = normalizePopupUrl(args[0]);
    const popup = popupDestination(url, name, windowFeatures);
    if (popup !== null) {
      const opened = engineOpen.call(window, popup, name, windowFeatures);
      if (opened !== null) return opened;
    }
    // Named targets may navigate frames of the page's own layout.
    if (name !== undefined && name !== null && name !== '' && String(name).toLowerCase() !== '_blank' &&
        !signInPopupRequest(name, windowFeatures)) {
      return engineOpen.call(window, url, name, windowFeatures);
    }
    const external = externalDestination(url, name);
    if (external === null) return engineOpen.call(window, url, name, windowFeatures);
    // Without the user's gesture nothing leaves the application.
    if (takeTransientActivation()) openOutside(external);
    return null;
  };

  // Mail and telephone links leave too, unless a handler of the page kept them.
  window.addEventListener('click', (event) => {
    if (event.isTrusted) handleProtocolLinkClick(event, openOutside);
  });

  // A click the page made itself is left to the engine, inside the frame.
  document.addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    const target = event.target;
    const anchor = target && typeof target.closest === 'function' ? target.closest('a[href]') : null;
    if (!anchor || anchor.hasAttribute('download')) return;
    const frameTarget = anchor.getAttribute('target');
    if (frameTarget && frameTarget !== '_blank' && frameTarget !== '_new' && frameTarget !== '_self') return;
    const external = externalDestination(anchor.getAttribute('href'), '');
    if (external === null || /^(mailto|tel):/i.test(external)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    openOutside(external);
  }, true);
})();
