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

  const STYLE_ID = 'lumo-fullscreen-style';
  const ELEMENT_CLASS = 'lumo-fullscreen-element';
  const ACTIVE_CLASS = 'lumo-fullscreen-active';
  const MONITOR_MS = 500;
  const RETRY_MS = 100;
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
    savedParent: null,
    savedNextSibling: null,
    wasInBody: true,
    monitorId: null,
  };
  let currentWindow = null;

  function dispatchChange(element) {
    for (const type of ['fullscreenchange', 'webkitfullscreenchange']) {
      document.dispatchEvent(new Event(type, { bubbles: true }));
      element.dispatchEvent(new Event(type, { bubbles: true }));
    }
  }

  function stopMonitor() {
    if (state.monitorId !== null) clearInterval(state.monitorId);
    state.monitorId = null;
  }

  // The user may leave full screen through the window manager; the page
  // must then get its element back.
  function startMonitor() {
    stopMonitor();
    state.monitorId = setInterval(() => {
      currentWindow.isFullscreen().then((fullscreen) => {
        if (state.fullscreenElement && !fullscreen) leave().catch(() => {});
      }).catch(() => {});
    }, MONITOR_MS);
  }

  // Puts the element back as the page had it: classes, the saved inline
  // values and its place in the document.
  function restorePage() {
    const element = state.actualFullscreenElement;
    if (!element) return;
    element.classList.remove(ELEMENT_CLASS);
    if (document.body) document.body.classList.remove(ACTIVE_CLASS);
    if (state.savedStyles) {
      for (const name of SAVED_STYLES) element.style[name] = state.savedStyles[name];
    }
    if (!state.wasInBody) {
      const parent = state.savedParent;
      const sibling = state.savedNextSibling;
      if (parent && sibling && sibling.parentNode === parent) parent.insertBefore(element, sibling);
      else if (parent && parent.isConnected) parent.appendChild(element);
    }
    Object.assign(state, {
      fullscreenElement: null,
      actualFullscreenElement: null,
      savedStyles: null,
      savedParent: null,
      savedNextSibling: null,
      wasInBody: true,
    });
  }

  function enter(element) {
    if (!(element instanceof Element)) return Promise.reject(new TypeError('Not an element'));
    if (state.fullscreenElement === element) return Promise.resolve();
    // Nothing on the page changes before the window is full screen: a
    // refusal leaves the player and its controls as they were.
    return currentWindow.setFullscreen(true).then(() => {
      // A request for another element while one is shown hands the first
      // back to the page before the second takes its place.
      if (state.fullscreenElement) restorePage();
      const body = document.body || document.documentElement;
      const saved = {};
      for (const name of SAVED_STYLES) saved[name] = element.style[name];
      const wasInBody = element === document.documentElement || element === document.body ||
        element.parentNode === document.body;
      Object.assign(state, {
        fullscreenElement: element,
        actualFullscreenElement: element,
        savedStyles: saved,
        wasInBody: wasInBody,
        savedParent: wasInBody ? null : element.parentNode,
        savedNextSibling: wasInBody ? null : element.nextSibling,
      });
      element.classList.add(ELEMENT_CLASS);
      if (document.body) document.body.classList.add(ACTIVE_CLASS);
      if (!wasInBody) body.appendChild(element);
      startMonitor();
      dispatchChange(element);
    });
  }

  function leave() {
    const element = state.fullscreenElement;
    if (!element) return Promise.resolve();
    stopMonitor();
    restorePage();
    return currentWindow.setFullscreen(false).then(() => dispatchChange(element));
  }

  function install() {
    currentWindow = window.__LUMO_NATIVE__.window.getCurrentWindow();
    if (!document.getElementById(STYLE_ID)) {
      if (typeof window.__LUMO_INJECT_STYLE__ === 'function') {
        window.__LUMO_INJECT_STYLE__(CSS_TEXT, STYLE_ID);
      } else {
        const style = document.createElement('style');
        style.id = STYLE_ID;
        style.textContent = CSS_TEXT;
        document.head.appendChild(style);
      }
    }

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
  }

  function initialize() {
    if (!window.__LUMO_NATIVE__ || !document.head) {
      setTimeout(initialize, RETRY_MS);
      return;
    }
    install();
  }

  initialize();
})();
