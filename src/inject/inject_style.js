// Adds a style sheet once per id: the one way the page scripts add theirs
// (find, full screen, site styles), each installed after this one. Where the
// page's content security policy blocks style elements, the css goes in as a
// constructable sheet instead.
(function () {
  'use strict';
  if (typeof window.__LUMO_INJECT_STYLE__ === 'function') return;

  const adoptedById = new Map();

  // An escape: one to six hex digits with one optional white-space character
  // after them, or any single character but a line break.
  const ESCAPE = '\\\\(?:[0-9a-fA-F]{1,6}[ \\t\\n\\r\\f]?|[^\\n\\r\\f])';
  const TOKEN = new RegExp(
    '/\\*[\\s\\S]*?(?:\\*/|$)' +                    // comment, possibly unterminated
    '|"(?:\\\\[\\s\\S]|[^"\\\\])*"?' +             // double-quoted string
    "|'(?:\\\\[\\s\\S]|[^'\\\\])*'?" +             // single-quoted string
    '|' + ESCAPE +                                  // an escape outside a name
    '|@((?:[A-Za-z0-9_\\-\\u0080-\\uFFFF]|' + ESCAPE + ')+)', // at-keyword
    'g');

  function decodeName(name) {
    return name.replace(new RegExp(ESCAPE, 'g'), (escape) => {
      const hex = /^\\([0-9a-fA-F]{1,6})/.exec(escape);
      if (!hex) return escape.slice(1);
      const code = parseInt(hex[1], 16);
      return code === 0 || code > 0x10ffff ? '\uFFFD' : String.fromCodePoint(code);
    });
  }

  // The page's policy still governs imports, and replaceSync drops them
  // silently, so css with an @import must stay a style element.
  function hasImportRule(css) {
    TOKEN.lastIndex = 0;
    let match;
    while ((match = TOKEN.exec(css)) !== null) {
      if (match[1] !== undefined && decodeName(match[1]).toLowerCase() === 'import') return true;
    }
    return false;
  }

  function adoptSheet(css, id) {
    try {
      if (typeof CSSStyleSheet !== 'function' || !document.adoptedStyleSheets) return null;
      if (hasImportRule(css)) return null;
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(css);
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
      if (!document.adoptedStyleSheets.includes(sheet)) return null;
      if (id) adoptedById.set(id, sheet);
      return sheet;
    } catch (error) {
      return null;
    }
  }

  window.__LUMO_INJECT_STYLE__ = function injectStyle(css, id) {
    if (id) {
      const existing = document.getElementById(id);
      if (existing) return existing;
      const adopted = adoptedById.get(id);
      if (adopted) {
        try {
          if (document.adoptedStyleSheets.includes(adopted)) return adopted;
        } catch (error) {
          // An unreadable list counts as a sheet that is gone.
        }
        adoptedById.delete(id);
      }
    }
    const style = document.createElement('style');
    if (id) style.id = id;
    style.textContent = css;
    (document.head || document.body || document.documentElement).appendChild(style);
    // A sheet keeps the normal cascade order, @import rules included.
    if (style.sheet) return style;
    const sheet = adoptSheet(String(css), id);
    if (sheet) {
      style.remove();
      return sheet;
    }
    return style;
  };
})();
