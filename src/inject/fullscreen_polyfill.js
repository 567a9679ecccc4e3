// Element full screen through the application window: a request puts the
// whole window into native full screen and stretches the element over the
// page, so that a video player's own full-screen button works. The page sees
// the Fullscreen API as browsers give it: a request needs the user's
// activation, the document's state changes with the change event, an
// element taken out of the document leaves full screen. Embedded frames get
// no copy of this script: an <iframe allowfullscreen> runs the engine's own
// full screen, and this document reads the engine's state for it, so no
// message between the documents is needed (or trusted).
(function () {
  'use strict';
  if (window.__LUMO_FULLSCREEN_POLYFILL__) return;
  // Only on macOS does the engine's own element full screen serve.
  const platform = typeof navigator !== 'undefined' && navigator ? String(navigator.platform || '') : '';
  if (platform.startsWith('Mac') &&
      (document.fullscreenEnabled === true || document.webkitFullscreenEnabled === true)) return;
  window.__LUMO_FULLSCREEN_POLYFILL__ = true;
  // Taken at document start: the page may later declare or assign the names.
  // inject_style, installed before this script, adds the sheet.
  const native = window.__LUMO_NATIVE__;
  const injectStyle = window.__LUMO_INJECT_STYLE__;
  const AnimationType = window.Animation;
  const KeyframeEffectType = window.KeyframeEffect;
  const timeline = document.timeline;
  const nextFrame = window.requestAnimationFrame;
  const ownGetter = (prototype, name) => {
    const descriptor = prototype && Object.getOwnPropertyDescriptor(prototype, name);
    return descriptor && typeof descriptor.get === 'function' ? descriptor.get : null;
  };
  const namespaceOf = ownGetter(Element.prototype, 'namespaceURI');
  const localNameOf = ownGetter(Element.prototype, 'localName');
  const userActivationOf = typeof Navigator === 'function' ? ownGetter(Navigator.prototype, 'userActivation') : null;
  const UserActivationType = window.UserActivation;
  const isActiveOf = typeof UserActivationType === 'function' ? ownGetter(UserActivationType.prototype, 'isActive') : null;
  // The engine's own state, which serves the frames: an <iframe
  // allowfullscreen> runs the engine's own full screen, and the engine then
  // names the frame element as this document's full-screen element.
  const engineElementOf = ownGetter(Document.prototype, 'fullscreenElement') ||
    ownGetter(Document.prototype, 'webkitFullscreenElement');
  const engineExit = Document.prototype.exitFullscreen || Document.prototype.webkitExitFullscreen;

  const HTML_NS = 'http://www.w3.org/1999/xhtml';
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const MATHML_NS = 'http://www.w3.org/1998/Math/MathML';
  const STYLE_ID = 'lumo-fullscreen-style';
  const ELEMENT_CLASS = 'lumo-fullscreen-element';
  const ACTIVE_CLASS = 'lumo-fullscreen-active';
  const MONITOR_MS = 500;
  // How long a change waits for the viewport to take its new size; a window
  // manager that never resizes must not keep the page waiting for ever.
  const VIEWPORT_DEADLINE_MS = 3000;
  // The window has no navigation bar to show or hide in full screen, so the
  // request's choice is checked and then has nothing to act on.
  const NAVIGATION_UI = ['auto', 'show', 'hide'];
  const SAVED_STYLES = ['position', 'top', 'left', 'width', 'height', 'maxWidth', 'maxHeight', 'margin',
    'padding', 'zIndex', 'background', 'objectFit'];
  // As the user agent's sheet for full-screen elements has it: the page's
  // transform no longer moves or scales the element (the root excepted), and
  // a frame shows no border.
  const CSS_TEXT = `
body.${ACTIVE_CLASS} { overflow: hidden !important; }
.${ELEMENT_CLASS} {
  position: fixed !important; top: 0 !important; left: 0 !important;
  width: 100vw !important; height: 100vh !important; max-width: 100vw !important; max-height: 100vh !important;
  margin: 0 !important; padding: 0 !important; z-index: 2147483647 !important;
  background: #000 !important; object-fit: contain !important;
}
.${ELEMENT_CLASS}:not(:root) { transform: none !important; }
.${ELEMENT_CLASS}:not(html):not(body) video {
  width: 100% !important; height: 100% !important; object-fit: contain !important;
}
iframe.${ELEMENT_CLASS} { border: none !important; }
`;

  // What the emulation keeps of the element it stretched: what it changed,
  // to put it back. A fresh one holds nothing, as after the element went back.
  function nothingStretched() {
    return {
      actualFullscreenElement: null,
      savedStyles: null,
      savedDisplay: null,
      savedParent: null,
      savedNextSibling: null,
      wasInBody: true,
    };
  }

  // `fullscreenElement` is what the page reads back: it takes a change's new
  // value with the resize that brings the window's new size, or in the
  // rendering update that sends the change when no resize comes, never as
  // the call returns. `actualFullscreenElement` is the element stretched
  // over the page, from the request on and until the exit begins.
  const state = {
    fullscreenElement: null,
    ...nothingStretched(),
    monitorId: null,
    // The request whose window change is still under way: {element, aborted, removed}.
    entering: null,
    // The exit under way: {element, promise}; a second exit joins it.
    leaving: null,
  };
  // Each change, entering or leaving, takes the next number; a change that
  // a later one overtook leaves the page's state to the later one.
  let changeCount = 0;
  // Leaves full screen when the page takes the element out of the document.
  let removalObserver = null;
  // The engine's own request, kept to consume the page's user activation.
  const engineRequest = Element.prototype.requestFullscreen || Element.prototype.webkitRequestFullscreen;
  // Refusals of the engine's own request that the page must not hear of.
  let engineRefusals = 0;

  function currentWindow() {
    return native.window.getCurrentWindow();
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

  // Full-screen events go out in the next rendering update, ahead of its
  // animation frame callbacks, where the engine sends its own: a listener
  // that asks for a frame callback and a zero-delay timer gets the callback
  // first. Our own frame callback would run too late for that (a callback
  // asked for from inside it waits for the update after), while the finish
  // of an animation without a target comes in the animations step just
  // before the frame callbacks, and no page can see that animation. Resolves
  // once the steps have run.
  const renderingSteps = [];
  function inRenderingUpdate(step) {
    return new Promise((resolve) => {
      renderingSteps.push(() => {
        step();
        resolve();
      });
      if (renderingSteps.length > 1) return;
      const run = () => {
        for (const next of renderingSteps.splice(0)) next();
      };
      try {
        const animation = new AnimationType(new KeyframeEffectType(null, null, 0), timeline);
        animation.onfinish = () => {
          animation.onfinish = null;
          run();
        };
        animation.play();
      } catch (error) {
        nextFrame.call(window, run);
      }
    });
  }

  // A refused request: the promise rejects with a TypeError at once and the
  // page hears of it through "fullscreenerror" in the next rendering update,
  // as the engine does.
  function refuse(element, message) {
    inRenderingUpdate(() => dispatchError(element));
    return Promise.reject(new TypeError(message));
  }

  // The request's options, read as the engine's own binding reads them: the
  // page's getter runs, and a value that is no object or an unknown
  // navigationUI rejects the request before anything else happens.
  function readOptions(options) {
    if (options === undefined || options === null) return 'auto';
    if (typeof options !== 'object' && typeof options !== 'function') {
      throw new TypeError('The options of a full-screen request must be an object.');
    }
    const value = options.navigationUI;
    if (value === undefined) return 'auto';
    // A template converts as the binding does: a symbol throws a TypeError.
    const text = `${value}`;
    if (!NAVIGATION_UI.includes(text)) throw new TypeError(`"${text}" is not a valid value for navigationUI.`);
    return text;
  }

  function windowCoversScreen() {
    return window.outerWidth >= screen.width && window.outerHeight >= screen.height;
  }

  // Follows the viewport from the moment a change is asked for: the engine
  // often dispatches the resize that brings the new size before the
  // window's answer to the change arrives, and that resize must count.
  // `onResized` runs in our own resize listener, ahead of the page's, so
  // that every listener of the page already reads the new state.
  const viewportWatches = new Set();
  function watchViewport(onResized) {
    const watch = { width: window.innerWidth, height: window.innerHeight, resized: false, onResized,
      wake: null };
    watch.stop = () => viewportWatches.delete(watch);
    viewportWatches.add(watch);
    return watch;
  }

  function onViewportResize() {
    for (const watch of Array.from(viewportWatches)) {
      if (window.innerWidth === watch.width && window.innerHeight === watch.height) continue;
      watch.stop();
      watch.resized = true;
      if (watch.onResized) watch.onResized();
      if (watch.wake) watch.wake();
    }
  }

  // Resolves once a resize has given the viewport another size than it had
  // when `watch` began; at once when that has already happened or when
  // `expected` is false (the window already had its size), at the deadline
  // at the latest. The change that follows goes out in a rendering update,
  // after the page's "resize" listeners.
  function viewportResized(watch, expected) {
    if (watch.resized || !expected) {
      watch.stop();
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        watch.stop();
        resolve();
      }, VIEWPORT_DEADLINE_MS);
      watch.wake = () => {
        clearTimeout(timer);
        resolve();
      };
    });
  }

  // The change goes out in a rendering update; the page's state takes its
  // new value there at the latest, before the events.
  function announceChange(element, watch, expected, apply) {
    return viewportResized(watch, expected).then(() => inRenderingUpdate(() => {
      apply();
      dispatchChange(element);
    }));
  }

  // Only HTML elements, an SVG svg element and a MathML math element may be
  // shown full screen; the names are read through the engine's own getters,
  // which the page cannot replace.
  function names(element) {
    return [namespaceOf ? namespaceOf.call(element) : element.namespaceURI,
      localNameOf ? localNameOf.call(element) : element.localName];
  }

  function mayGoFullscreen(element) {
    const [namespace, localName] = names(element);
    return namespace === HTML_NS || (namespace === SVG_NS && localName === 'svg') ||
      (namespace === MATHML_NS && localName === 'math');
  }

  // Transient user activation of this window at the moment of the call: a
  // page may take the screen only in answer to the user (a click, a key),
  // never from a timer or at load, so that it cannot dress itself up as the
  // desktop unasked. Without the engine's interface nothing counts as the
  // user's answer.
  function hasTransientActivation() {
    if (!userActivationOf || !isActiveOf) return false;
    try {
      const activation = userActivationOf.call(navigator);
      return Boolean(activation) && isActiveOf.call(activation) === true;
    } catch (error) {
      return false;
    }
  }

  // The element is still where the page put it: in this document, and, when
  // the emulation moved it to the body, its old parent is still in the
  // document too (removing the parent takes the element out with it).
  function inPlace(element) {
    if (!element.isConnected || element.ownerDocument !== document) return false;
    if (element !== state.actualFullscreenElement || state.wasInBody) return true;
    return Boolean(state.savedParent) && state.savedParent.isConnected;
  }

  // What the page reads: an element that left the document stops being the
  // full-screen element at once; with nothing of ours, the engine's own
  // (the frame element whose document is full screen).
  function currentElement() {
    const element = state.fullscreenElement;
    if (element) return inPlace(element) ? element : null;
    if (!engineElementOf) return null;
    try {
      return engineElementOf.call(document) || null;
    } catch (error) {
      return null;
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
      currentWindow().isFullscreen().then((fullscreen) => {
        if (state.fullscreenElement && !state.entering && !state.leaving && !fullscreen) leave().catch(() => {});
      }).catch(() => {});
    }, MONITOR_MS);
  }

  // The page may take the element out of the document: remove it or a
  // parent, or move it into another document. The element then leaves full
  // screen, the document hears of the change and, with nothing else full
  // screen, so does the window; a request whose window change is still
  // under way fails instead.
  function watchRemoval() {
    if (typeof MutationObserver !== 'function') return;
    if (!removalObserver) {
      removalObserver = new MutationObserver(() => {
        const element = state.actualFullscreenElement;
        if (!element || inPlace(element)) return;
        if (state.entering) {
          state.entering.removed = true;
          return;
        }
        if (!state.leaving) leave().catch(() => {});
      });
    }
    removalObserver.observe(document, { childList: true, subtree: true });
  }

  function stopWatchingRemoval() {
    if (removalObserver) removalObserver.disconnect();
  }

  // Puts the element back as the page had it: classes, the saved inline
  // values and its place in the document. An element whose old parent left
  // the document goes back into that parent, out of the document with it;
  // one that the page took out of the document stays out.
  function restorePage() {
    const element = state.actualFullscreenElement;
    if (!element) return;
    stopWatchingRemoval();
    element.classList.remove(ELEMENT_CLASS);
    if (document.body) document.body.classList.remove(ACTIVE_CLASS);
    if (state.savedStyles) {
      for (const name of SAVED_STYLES) element.style[name] = state.savedStyles[name];
    }
    if (state.savedDisplay) element.style.setProperty('display', state.savedDisplay[0], state.savedDisplay[1]);
    if (!state.wasInBody && element.isConnected && element.ownerDocument === document) {
      const parent = state.savedParent;
      const sibling = state.savedNextSibling;
      if (parent && sibling && sibling.parentNode === parent) parent.insertBefore(element, sibling);
      else if (parent) parent.appendChild(element);
    }
    Object.assign(state, nothingStretched());
  }

  // Stretches the element over the page. Done before the window changes, so
  // that the page's "resize" listeners already see the element full screen.
  function stretch(element) {
    injectStyle(CSS_TEXT, STYLE_ID);
    const body = document.body || document.documentElement;
    const saved = {};
    for (const name of SAVED_STYLES) saved[name] = element.style[name];
    const wasInBody = element === document.documentElement || element === document.body ||
      element.parentNode === document.body;
    Object.assign(state, nothingStretched(), {
      actualFullscreenElement: element,
      savedStyles: saved,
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
    watchRemoval();
  }

  // A request consumes the page's user activation, as the engine's own does,
  // so that one click cannot also open a popup. Nothing else consumes it; the
  // engine's own request does so at once and then refuses an element that
  // has left the document by the time it acts, without touching the window.
  function consumeActivation() {
    if (typeof engineRequest !== 'function' || !hasTransientActivation()) return;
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

  // Why a request may not go ahead, or null. The request is refused when
  // the element is no HTML element, SVG svg or MathML math element, when it
  // is not in this document, when it is a dialog, or when the page has no
  // transient activation at the call.
  function refusal(element) {
    if (!mayGoFullscreen(element)) return 'Only HTML elements, svg and math elements can be shown full screen.';
    if (!element.isConnected || element.ownerDocument !== document) {
      return 'Cannot request fullscreen on a disconnected element.';
    }
    const [namespace, localName] = names(element);
    if (namespace === HTML_NS && localName === 'dialog') {
      return 'Cannot request fullscreen on a <dialog> element.';
    }
    if (!hasTransientActivation()) return 'Fullscreen requires a user gesture.';
    return null;
  }

  // Leaves native full screen when nothing of the page is shown there.
  function windowBack() {
    if (state.actualFullscreenElement || state.fullscreenElement) return;
    currentWindow().setFullscreen(false).catch(() => {});
  }

  function enter(element) {
    if (!(element instanceof Element)) return Promise.reject(new TypeError('Not an element'));
    const refused = refusal(element);
    if (refused !== null) return refuse(element, refused);
    consumeActivation();
    if (state.actualFullscreenElement === element && state.fullscreenElement === element && !state.leaving) {
      return Promise.resolve();
    }
    // A request for another element while one is shown hands the first
    // back to the page before the second takes its place.
    if (state.actualFullscreenElement) {
      stopMonitor();
      restorePage();
    }
    const resizes = !windowCoversScreen();
    const change = ++changeCount;
    const apply = () => {
      if (change === changeCount && state.actualFullscreenElement === element) state.fullscreenElement = element;
    };
    const watch = watchViewport(apply);
    const request = { element, aborted: false, removed: false };
    state.entering = request;
    stretch(element);
    return currentWindow().setFullscreen(true).then(() => {
      if (state.entering === request) state.entering = null;
      if (request.aborted) {
        watch.stop();
        return refuse(element, 'Fullscreen request aborted by a request to exit fullscreen.');
      }
      // Taken out of the document before the change applied: the request
      // fails, and the window goes back unless something else is shown.
      if (request.removed || !inPlace(element)) {
        watch.stop();
        if (state.actualFullscreenElement === element) restorePage();
        // Nothing is shown any more, whichever element the page still read.
        if (!state.actualFullscreenElement) state.fullscreenElement = null;
        windowBack();
        return refuse(element, 'The element left the document before it was shown full screen.');
      }
      startMonitor();
      return announceChange(element, watch, resizes, apply);
    }, (error) => {
      watch.stop();
      if (state.entering === request) state.entering = null;
      // A refusal leaves the player and its controls as they were.
      if (state.actualFullscreenElement === element && !request.aborted) restorePage();
      if (!request.aborted && !state.actualFullscreenElement) state.fullscreenElement = null;
      return refuse(element, String(error && error.message || error));
    });
  }

  // Leaves full screen; a second exit while one is under way joins it and
  // starts no change of its own.
  function leave() {
    if (state.leaving) return state.leaving.promise;
    const element = state.fullscreenElement || state.actualFullscreenElement;
    if (!element) return Promise.resolve();
    stopMonitor();
    const entering = state.entering;
    state.entering = null;
    if (entering) entering.aborted = true;
    const resizes = windowCoversScreen();
    const change = ++changeCount;
    const apply = () => {
      if (change === changeCount) state.fullscreenElement = null;
    };
    const watch = watchViewport(apply);
    const leaving = { element, promise: null };
    state.leaving = leaving;
    const done = () => {
      if (state.leaving === leaving) state.leaving = null;
    };
    // The page is restored before the window leaves full screen.
    restorePage();
    leaving.promise = currentWindow().setFullscreen(false).then(() => {
      // A request still under way never announced a change.
      if (entering) {
        watch.stop();
        apply();
        return undefined;
      }
      return announceChange(element, watch, resizes, apply);
    }, (error) => {
      watch.stop();
      apply();
      throw error;
    }).finally(done);
    return leaving.promise;
  }

  // The page's exitFullscreen(): refused with nothing in full screen; the
  // engine's own exit when a frame's document is what is full screen.
  function exitFromPage() {
    if (state.leaving) return state.leaving.promise;
    if (state.fullscreenElement && inPlace(state.fullscreenElement)) return leave();
    const engineElement = currentElement();
    if (engineElement && typeof engineExit === 'function') return engineExit.call(document);
    return Promise.reject(new TypeError('Not in fullscreen'));
  }

  function install() {
    const always = { get: () => true, configurable: true };
    const current = { get: () => currentElement(), configurable: true };
    for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled']) Object.defineProperty(document, name, always);
    for (const name of ['fullscreenElement', 'webkitFullscreenElement', 'webkitCurrentFullScreenElement']) {
      Object.defineProperty(document, name, current);
    }
    // Whatever goes wrong inside the emulation reaches the page as the
    // request's rejection, never as an exception of the call.
    const settled = (call) => {
      try {
        return call();
      } catch (error) {
        return Promise.reject(error);
      }
    };
    // The options are optional, so the request counts no parameters.
    const request = function requestFullscreen() {
      if (!(this instanceof Element)) return Promise.reject(new TypeError('Not an element'));
      try {
        readOptions(arguments[0]);
      } catch (error) {
        return Promise.reject(error);
      }
      return settled(() => enter(this));
    };
    // The prefixed forms take no options.
    const prefixedRequest = function webkitRequestFullscreen() {
      return settled(() => enter(this));
    };
    Object.defineProperty(Element.prototype, 'requestFullscreen', { value: request, writable: true, configurable: true });
    for (const name of ['webkitRequestFullscreen', 'webkitRequestFullScreen']) {
      Object.defineProperty(Element.prototype, name, { value: prefixedRequest, writable: true, configurable: true });
    }
    const exit = function exitFullscreen() {
      return settled(exitFromPage);
    };
    for (const name of ['exitFullscreen', 'webkitExitFullscreen', 'webkitCancelFullScreen']) {
      Object.defineProperty(document, name, { value: exit, writable: true, configurable: true });
    }

    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && (state.fullscreenElement || state.actualFullscreenElement)) leave().catch(() => {});
    }, true);

    // Ahead of every listener of the page.
    window.addEventListener('resize', onViewportResize, true);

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
