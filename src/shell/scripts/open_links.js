// Sends the page's links that ask for a new tab (web, mail and phone
// addresses) to the desktop through the opener's "open" command, instead of
// letting the engine open them in a window of its own.
(function () {
  'use strict';
  var opened = /^(https?:\/\/|mailto:|tel:)/;
  function onClick(event) {
    if (event.defaultPrevented) return;
    var target = event.target;
    var link = target && typeof target.closest === 'function' ? target.closest('a') : null;
    if (!link) return;
    var href = typeof link.href === 'string' ? link.href : '';
    if (href === '' || !opened.test(href) || link.target !== '_blank') return;
    var internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') return;
    event.preventDefault();
    Promise.resolve()
      .then(function () { return internals.invoke('plugin:shell|open', { path: href }); })
      .catch(function (error) { console.error('Failed to open link:', error); });
  }
  // On the window, bubbling: the page's own handlers run first, and a click
  // one of them cancelled is left alone.
  function listen() {
    window.addEventListener('click', onClick);
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', listen, { once: true });
  } else {
    listen();
  }
})();
