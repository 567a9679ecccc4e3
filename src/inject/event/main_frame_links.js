// ===========================================================================
// Link routing and window.open of the main frame
// ===========================================================================

function isInternalUrl(frame, url) {
  return frame.matchesInternalUrl(url, location.href);
}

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
function holdAddresslessNewTabLink(frame, event, anchor) {
  const requested = anchor.getAttribute('target');
  frame.pendingBlankLink = { event, anchor, url: null };
  anchor.setAttribute('target', '_self');
  restoreTargetLater(anchor, requested);
}

// "_self" for this click, so the engine never turns it into a window of the
// system browser and the page's own handler can still route it.
function keepInternalNewTabLinkInApp(frame, event, anchor, url) {
  const requested = anchor.getAttribute('target');
  anchor.setAttribute('target', '_self');
  if (!isNewWindowEnabled()) return;
  frame.pendingBlankLink = { event, anchor, url };
  restoreTargetLater(anchor, requested);
}

function detectAnchorElementClick(frame, event) {
  const target = event.target;
  if (!target || typeof target.closest !== 'function') return;
  const anchor = target.closest('a');
  if (anchor && frame.nativeDownloadAnchors.has(anchor)) return;
  if (opensInBrowser(event) && openLinkInBrowser(event, anchor)) return;
  if (!anchor) return;
  const href = anchorAddress(anchor);
  const targetName = anchorTarget(anchor);
  if (!href) {
    if (targetName === '_blank') holdAddresslessNewTabLink(frame, event, anchor);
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
    if (isNewWindowEnabled()) openAuthNavigation(frame.savedOpen, address, '_blank', AUTH_WINDOW_FEATURES);
    else navigateInCurrentWindow(address);
    return;
  }

  if (targetName === '_blank' || targetName === '_new') {
    if (frame.forceInternalNavigation) {
      event.preventDefault();
      event.stopImmediatePropagation();
      navigateInCurrentWindow(address);
    } else if (isInternalUrl(frame, address)) {
      keepInternalNewTabLinkInApp(frame, event, anchor, address);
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
    downloadFile(frame, address, filename);
    return;
  }

  if (targetName === '' || targetName === '_self') {
    if (isPreviewableMedia(address) || isInternalUrl(frame, address) || frame.forceInternalNavigation) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    handleExternalLink(address);
  }
}

function routeLateNewTabLink(frame, event, anchor) {
  let url;
  try {
    url = new URL(anchorAddress(anchor));
  } catch (_) {
    return;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
  const address = url.href;
  if (frame.forceInternalNavigation || isSignInLink(address)) {
    event.preventDefault();
    navigateInCurrentWindow(address);
  } else if (isInternalUrl(frame, address)) {
    if (isNewWindowEnabled()) {
      event.preventDefault();
      frame.savedOpen.call(window, address, '_blank');
    }
  } else {
    event.preventDefault();
    handleExternalLink(address);
  }
}

function openUnhandledBlankLink(frame, event) {
  const held = frame.pendingBlankLink;
  frame.pendingBlankLink = null;
  if (!held || held.event !== event || event.defaultPrevented) return;
  if (held.url) {
    event.preventDefault();
    frame.savedOpen.call(window, held.url, '_blank');
    return;
  }
  routeLateNewTabLink(frame, event, held.anchor);
}

function openMiddleClickedLink(event) {
  if (event.button !== 1) return;
  const target = event.target;
  if (!target || typeof target.closest !== 'function') return;
  openLinkInBrowser(event, target.closest('a'));
}

function openWindow(frame, url, name, windowFeatures) {
  const savedOpen = frame.savedOpen;
  if (namesWindowWithoutAddress(url, name)) return savedOpen.call(window, '', name, windowFeatures);
  url = normalizePopupUrl(url);
  const href = normalizeAnchorHref(url);
  // A two-stage popup needs a window proxy of its own.
  if (/^about:blank(?:[?#]|$)/i.test(href)) return savedOpen.call(window, url, name, windowFeatures);
  if (href.startsWith('#')) return navigateInCurrentWindow(new URL(href, location.href).href);
  if (shouldBypassLumoLinkHandling(url)) return savedOpen.call(window, url, name, windowFeatures);

  if (opensSignInPopups() && requestsPopupWindow(name, windowFeatures)) {
    let popupAddress = '';
    try {
      popupAddress = new URL(url, location.href).href;
    } catch (_) {
      popupAddress = '';
    }
    const ownSite = window === window.top
      ? isInternalUrl(frame, popupAddress)
      : frame.matchesInternalUrl(popupAddress, frame.config.url || location.href);
    if (/^https?:/i.test(popupAddress) && (isSignInPopup(popupAddress, name) || (!isNewWindowEnabled() && ownSite))) {
      const opened = savedOpen.call(window, popupAddress, name, windowFeatures);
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
    return openAuthNavigation(savedOpen, resolved, name, windowFeatures);
  }

  let address;
  try {
    address = new URL(url, base).href;
  } catch (_) {
    return savedOpen.call(window, url, name, windowFeatures);
  }
  if (!isInternalUrl(frame, address)) {
    if (frame.forceInternalNavigation) return savedOpen.call(window, address, name, windowFeatures);
    // Outside the application only with the user's gesture, as browsers
    // block popups.
    if (takeTransientActivation()) handleExternalLink(address);
    return null;
  }
  if (!isNewWindowEnabled()) return navigateInCurrentWindow(address);
  return savedOpen.call(window, address, name, windowFeatures);
}

// Link routing: document capture before the page's handlers, window bubble
// after all of them.
function installLinkRouting(frame) {
  window.addEventListener('click', (event) => handleProtocolLinkClick(event, handleExternalLink));
  window.addEventListener('click', (event) => openUnhandledBlankLink(frame, event));
  document.addEventListener('click', (event) => detectAnchorElementClick(frame, event), true);
  document.addEventListener('auxclick', openMiddleClickedLink, true);
}

// The replacement keeps what pages read of the engine's own: its name, and no
// declared parameters (every argument of window.open is optional).
function installWindowOpen(frame) {
  window.open = function open(...args) {
    checkOpenReceiver(this);
    return openWindow(frame, args[0], args[1], args[2]);
  };
}
