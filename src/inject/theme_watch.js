// Reports an explicit dark or light theme of the page to the native side,
// so that the window's own theme follows the site's. A page that shows no
// explicit theme is left to the desktop's colour scheme.
(function () {
  'use strict';
  const FIRST_CHECK_MS = 500;
  const DEBOUNCE_MS = 200;
  const native = window.__LUMO_NATIVE__;

  function marks(element, mode) {
    if (!element) return false;
    return element.classList.contains(mode) || element.getAttribute('data-theme') === mode;
  }

  function pageTheme() {
    const root = document.documentElement;
    const body = document.body;
    const scheme = root && root.style ? root.style.colorScheme : '';
    const has = (mode) => marks(root, mode) || marks(body, mode) || scheme === mode;
    if (has('dark')) return 'dark';
    if (has('light')) return 'light';
    return null;
  }

  function check() {
    const mode = pageTheme();
    if (!mode || !native) return;
    // The reply does not matter; a refusal must not surface as an
    // unhandled rejection in the page.
    native.core.invoke('update_theme_mode', { mode: mode }).catch(() => {});
  }

  document.addEventListener('DOMContentLoaded', () => {
    setTimeout(check, FIRST_CHECK_MS);

    let pending = null;
    const debounced = () => {
      clearTimeout(pending);
      pending = setTimeout(check, DEBOUNCE_MS);
    };
    if (typeof MutationObserver === 'function') {
      const observer = new MutationObserver(debounced);
      const options = { attributes: true, attributeFilter: ['class', 'data-theme', 'style'] };
      observer.observe(document.documentElement, options);
      if (document.body) observer.observe(document.body, options);
    }
    if (window.matchMedia) {
      const query = window.matchMedia('(prefers-color-scheme: dark)');
      if (typeof query.addEventListener === 'function') query.addEventListener('change', check);
      else if (typeof query.addListener === 'function') query.addListener(check);
    }
  });
})();
