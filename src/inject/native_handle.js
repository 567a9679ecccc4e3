// The page's handle on the native side. The shell's own global page API is
// switched off (some sites take it as the sign of an unofficial client);
// this offers in the same shape what the capability set lets a page call.
(function () {
  'use strict';
  if (window.__LUMO_NATIVE__) return;

  // Looked up at every call: the shell's internals may be installed after
  // this script, and a page without them must get a clear rejection.
  function invoke(command, args, options) {
    const internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') {
      return Promise.reject(new Error('[Lumo] native bridge unavailable'));
    }
    return internals.invoke(command, args, options);
  }

  function currentLabel() {
    const internals = window.__SHELL_INTERNALS__;
    const metadata = internals && internals.metadata;
    const current = metadata && metadata.currentWindow;
    return current ? current.label : undefined;
  }

  function windowCommand(name, value) {
    const args = { label: currentLabel() };
    if (value !== undefined) args.value = value;
    return invoke('plugin:window|' + name, args);
  }

  const currentWindow = Object.freeze({
    close: () => windowCommand('close'),
    startDragging: () => windowCommand('start_dragging'),
    isFullscreen: () => windowCommand('is_fullscreen'),
    setFullscreen: (fullscreen) => windowCommand('set_fullscreen', fullscreen),
    toggleMaximize: () => windowCommand('toggle_maximize'),
    maximize: () => windowCommand('maximize'),
    minimize: () => windowCommand('minimize'),
    setResizable: (resizable) => windowCommand('set_resizable', resizable),
    theme: () => windowCommand('theme'),
  });

  const native = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    window: Object.freeze({ getCurrentWindow: () => currentWindow }),
    shell: Object.freeze({
      open: (path, openWith) => invoke('plugin:shell|open', { path: path, with: openWith }),
    }),
  });

  // Not writable, so an assignment cannot replace it; configurable, so that
  // a site's own declaration of the name shadows it instead of failing. The
  // other page scripts keep the handle they found at document start.
  Object.defineProperty(window, '__LUMO_NATIVE__', {
    value: native, writable: false, enumerable: false, configurable: true,
  });
})();
