// Element full screen through the application window: a request puts the
// whole window into native full screen and stretches the element over the
// page, so that a video player's own full-screen button works.
(function () {
  'use strict';
  if (window.__LUMO_FULLSCREEN_POLYFILL__) return;
  // Only on macOS does the engine's own element full screen serve.
  const platform = typeof navigator !== 'undefined' && navigator ? String(navigator.platform || '') : '';
  if (platform.startsWith('Mac') &&
      (document.fullscreenEnabled === true || document.webkitFullscreenEnabled === true)) return;
  window.__LUMO_FULLSCREEN_POLYFILL__ = true;
  // Taken at document start: the page may later declare or assign the names.
  const native = window.__LUMO_NATIVE__;
  const injectStyle = window.__LUMO_INJECT_STYLE__;

  const STYLE_ID = 'lumo-fullscreen-style';
  const ELEMENT_CLASS = 'lumo-fullscreen-element';
  const ACTIVE_CLASS = 'lumo-fullscreen-active';
  const MONITOR_MS = 500;
  // How long a change waits for the viewport to take its new size; a window
  // manager that never resizes must not keep the page waiting for ever.
  const VIEWPORT_DEADLINE_MS = 3000;
  const SAVED_STYLES = ['position', 'top', 'left', 'width', 'height', 'maxWidth', 'maxHeight', 'margin',
    'padding', 'zIndex', 'background', 'objectFit'];
  const CSS_TEXT = `
body.${ACTIVE_CLASS} { overflow: hidden !important; }
.${ELEMENT_CLASS} {
  position: fixed !important; top: 0 !important; left: 0 !important;
  width: 100vw !important; height: 100vh !important; max-width: 100vw !important; max-height: 100vh !important;
  margin: 0 !important; padding: 0 !important; z-index: 2147483647 !important;
  background: #000 !important; object-fit: contain !important;
}
.${ELEMENT_CLASS}:not(html):not(body) video {
  width: 100% !important; height: 100% !important; object-fit: contain !important;
}
`;

  const state = {
    fullscreenElement: null,
    actualFullscreenElement: null,
    savedStyles: null,
    savedDisplay: null,
    savedParent: null,
    savedNextSibling: null,
    wasInBody: true,
    monitorId: null,
    // The request whose window change is still under way: {element, aborted}.
    entering: null,
  };
  // Leaves full screen when the page takes the element out of the document.
  let removalObserver = null;
  // The engine's own request, kept to consume the page's user activation.
  const engineRequest = Element.prototype.requestFullscreen || Element.prototype.webkitRequestFullscreen;
  // Refusals of the engine's own request that the page must not hear of.
  let engineRefusals = 0;

  function currentWindow() {
    return native.window.getCurrentWindow();
  }

  function installStyle() {
    if (document.getElementById(STYLE_ID)) return;
    if (typeof injectStyle === 'function') {
      injectStyle(CSS_TEXT, STYLE_ID);
      return;
    }
    const style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent = CSS_TEXT;
    (document.head || document.body || document.documentElement).appendChild(style);
  }

  // One event per change, at the element while it is in this document and
  // else at the document, bubbling and crossing shadow roots, as the
  // engine's own full screen sends them.
  function dispatchAt(element, types) {
    const target = element && element.isConnected && element.ownerDocument === document ? element : document;
    for (const type of types) target.dispatchEvent(new Event(type, { bubbles: true, composed: true }));
  }

  function dispatchChange(element) {
    dispatchAt(element, ['fullscreenchange', 'webkitfullscreenchange']);
  }

  function dispatchError(element) {
    dispatchAt(element, ['fullscreenerror', 'webkitfullscreenerror']);
  }

  // A refused request: the promise rejects with a TypeError and the page
  // hears of it through "fullscreenerror", in a later task as the engine does.
  function refuse(element, message) {
    setTimeout(() => dispatchError(element), 0);
    return Promise.reject(new TypeError(message));
  }

  function windowCoversScreen() {
    return window.outerWidth >= screen.width && window.outerHeight >= screen.height;
  }

  // Resolves once the viewport has taken another size than it has now and
  // the page's "resize" listeners have seen it; at once when `expected` is
  // false (the window already had the size), at the deadline at the latest.
  function viewportResized(expected) {
    if (!expected) return Promise.resolve();
    const width = window.innerWidth;
    const height = window.innerHeight;
    return new Promise((resolve) => {
      let timer = null;
      const finish = () => {
        window.removeEventListener('resize', onResize);
        clearTimeout(timer);
        resolve();
      };
      function onResize() {
        if (window.innerWidth === width && window.innerHeight === height) return;
        window.removeEventListener('resize', onResize);
        // After the dispatch, so that every resize listener of the page has run.
        clearTimeout(timer);
        timer = setTimeout(finish, 0);
      }
      window.addEventListener('resize', onResize);
      timer = setTimeout(finish, VIEWPORT_DEADLINE_MS);
    });
  }

  function stopMonitor() {
    if (state.monitorId !== null) clearInterval(state.monitorId);
    state.monitorId = null;
    if (removalObserver) removalObserver.disconnect();
  }

  // The user may leave full screen through the window manager, and the page
  // may take the element out of the document; either way the page must get
  // its element back.
  function startMonitor() {
    stopMonitor();
    state.monitorId = setInterval(() => {
      currentWindow().isFullscreen().then((fullscreen) => {
        if (state.fullscreenElement && !state.entering && !fullscreen) leave().catch(() => {});
      }).catch(() => {});
    }, MONITOR_MS);
    watchRemoval();
  }

  function watchRemoval() {
    if (typeof MutationObserver !== 'function') return;
    if (!removalObserver) {
      removalObserver = new MutationObserver(() => {
        const element = state.fullscreenElement;
        if (element && !element.isConnected) leave().catch(() => {});
      });
    }
    removalObserver.observe(document, { childList: true, subtree: true });
  }

  // Puts the element back as the page had it: classes, the saved inline
  // values and its place in the document; an element that the page took out
  // of the document stays out.
  function restorePage() {
    const element = state.actualFullscreenElement;
    if (!element) return;
    element.classList.remove(ELEMENT_CLASS);
    if (document.body) document.body.classList.remove(ACTIVE_CLASS);
    if (state.savedStyles) {
      for (const name of SAVED_STYLES) element.style[name] = state.savedStyles[name];
    }
    if (state.savedDisplay) element.style.setProperty('display', state.savedDisplay[0], state.savedDisplay[1]);
    if (!state.wasInBody && element.isConnected) {
      const parent = state.savedParent;
      const sibling = state.savedNextSibling;
      if (parent && sibling && sibling.parentNode === parent) parent.insertBefore(element, sibling);
      else if (parent && parent.isConnected) parent.appendChild(element);
    }
    Object.assign(state, {
      fullscreenElement: null,
      actualFullscreenElement: null,
      savedStyles: null,
      savedDisplay: null,
      savedParent: null,
      savedNextSibling: null,
      wasInBody: true,
    });
  }

  // Stretches the element over the page. Done before the window changes, so
  // that the page's "resize" listeners already see the element full screen.
  function stretch(element) {
    installStyle();
    const body = document.body || document.documentElement;
    const saved = {};
    for (const name of SAVED_STYLES) saved[name] = element.style[name];
    const wasInBody = element === document.documentElement || element === document.body ||
      element.parentNode === document.body;
    Object.assign(state, {
      fullscreenElement: element,
      actualFullscreenElement: element,
      savedStyles: saved,
      savedDisplay: null,
      wasInBody: wasInBody,
      savedParent: wasInBody ? null : element.parentNode,
      savedNextSibling: wasInBody ? null : element.nextSibling,
    });
    element.classList.add(ELEMENT_CLASS);
    if (document.body) document.body.classList.add(ACTIVE_CLASS);
    if (!wasInBody) body.appendChild(element);
    // An element shown full screen generates a box of its own, as in the
    // engine's own full screen.
    if (getComputedStyle(element).display === 'contents') {
      state.savedDisplay = [element.style.getPropertyValue('display'), element.style.getPropertyPriority('display')];
      element.style.setProperty('display', 'block', 'important');
    }
  }

  // A request consumes the page's user activation, as the engine's own does,
  // so that one click cannot also open a popup. Nothing else consumes it; the
  // engine's own request does so at once and then refuses an element that
  // has left the document by the time it acts, without touching the window.
  function consumeActivation() {
    const activation = navigator.userActivation;
    if (typeof engineRequest !== 'function' || !activation || !activation.isActive) return;
    const probe = document.createElement('span');
    probe.style.display = 'none';
    document.documentElement.appendChild(probe);
    try {
      const refused = engineRequest.call(probe);
      engineRefusals += 1;
      if (refused && typeof refused.catch === 'function') refused.catch(() => {});
    } catch (error) {
      // Consumed or not, the emulation goes on.
    }
    probe.remove();
  }

  function enter(element) {
    if (!(element instanceof Element)) return Promise.reject(new TypeError('Not an element'));
    if (!element.isConnected || element.ownerDocument !== document) {
      return refuse(element, 'Cannot request fullscreen on a disconnected element.');
    }
    if (element.namespaceURI === 'http://www.w3.org/1999/xhtml' && element.localName === 'dialog') {
      return refuse(element, 'Cannot request fullscreen on a <dialog> element.');
    }
    if (state.fullscreenElement === element) return Promise.resolve();
    // A request for another element while one is shown hands the first
    // back to the page before the second takes its place.
    if (state.fullscreenElement) {
      stopMonitor();
      restorePage();
    }
    consumeActivation();
    const resizes = !windowCoversScreen();
    const request = { element, aborted: false };
    state.entering = request;
    stretch(element);
    return currentWindow().setFullscreen(true).then(() => {
      if (state.entering === request) state.entering = null;
      if (request.aborted) return refuse(element, 'Fullscreen request aborted by a request to exit fullscreen.');
      startMonitor();
      return viewportResized(resizes).then(() => dispatchChange(element));
    }, (error) => {
      if (state.entering === request) state.entering = null;
      // A refusal leaves the player and its controls as they were.
      if (state.fullscreenElement === element && !request.aborted) restorePage();
      return refuse(element, String(error && error.message || error));
    });
  }

  function leave() {
    const element = state.fullscreenElement;
    if (!element) return Promise.resolve();
    stopMonitor();
    const entering = state.entering;
    state.entering = null;
    if (entering) entering.aborted = true;
    const resizes = windowCoversScreen();
    // The page is restored before the window leaves full screen.
    restorePage();
    return currentWindow().setFullscreen(false).then(() => {
      // A request still under way never announced a change.
      if (entering) return undefined;
      return viewportResized(resizes).then(() => dispatchChange(element));
    });
  }

  function install() {
    const always = { get: () => true, configurable: true };
    const current = { get: () => state.fullscreenElement, configurable: true };
    for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled']) Object.defineProperty(document, name, always);
    for (const name of ['fullscreenElement', 'webkitFullscreenElement', 'webkitCurrentFullScreenElement']) {
      Object.defineProperty(document, name, current);
    }
    const request = function requestFullscreen() {
      return enter(this);
    };
    for (const name of ['requestFullscreen', 'webkitRequestFullscreen', 'webkitRequestFullScreen']) {
      Object.defineProperty(Element.prototype, name, { value: request, writable: true, configurable: true });
    }
    const exit = function exitFullscreen() {
      return leave();
    };
    for (const name of ['exitFullscreen', 'webkitExitFullscreen', 'webkitCancelFullScreen']) {
      Object.defineProperty(document, name, { value: exit, writable: true, configurable: true });
    }

    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && state.fullscreenElement) leave().catch(() => {});
    }, true);

    // The engine's refusal of the request that consumed the activation:
    // first at the window, before any listener of the page.
    for (const type of ['fullscreenerror', 'webkitfullscreenerror']) {
      window.addEventListener(type, (event) => {
        if (engineRefusals === 0 || !event.isTrusted || event.target !== document) return;
        event.stopImmediatePropagation();
        if (type === 'webkitfullscreenerror') engineRefusals -= 1;
      }, true);
    }
  }

  // At document start, before any script of the page, so that no page
  // script ever sees the engine's own interface.
  function initialize() {
    install();
  }

  initialize();
})();
