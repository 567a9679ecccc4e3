  // setUpMainFrame, continued.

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

  function openWindow(url, name, windowFeatures) {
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
        ? isInternalUrl(popupAddress)
        : matchesInternalUrl(popupAddress, config.url || location.href);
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
    if (!isInternalUrl(address)) {
      if (forceInternalNavigation) return savedOpen.call(window, address, name, windowFeatures);
      // Outside the application only with the user's gesture, as browsers
      // block popups.
      if (takeTransientActivation()) handleExternalLink(address);
      return null;
    }
    if (!isNewWindowEnabled()) return navigateInCurrentWindow(address);
    return savedOpen.call(window, address, name, windowFeatures);
  }
