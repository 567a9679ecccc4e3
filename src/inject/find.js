// Find in page: a small panel at the top right with a search field, a match
// counter, previous / next / close buttons and a "No results" line. Matches
// are highlighted with the CSS Custom Highlight API where the engine has it,
// otherwise wrapped in mark elements; the active one is scrolled into view.
// Exposed as window.lumoFind for the other scripts and the user's script.
(function () {
  'use strict';
  if (window.__LUMO_FIND_SCRIPT__) return;
  window.__LUMO_FIND_SCRIPT__ = true;
  // Taken at document start: the page may later declare or assign the name.
  // inject_style, installed before this script, adds the panel's sheet.
  const injectStyle = window.__LUMO_INJECT_STYLE__;

  const PANEL_ID = 'lumo-find-panel';
  const STYLE_ID = 'lumo-find-style';
  const MARK_ATTR = 'data-lumo-find';
  const ACTIVE_ATTR = 'data-lumo-find-active';
  const MATCH_HIGHLIGHT = 'lumo-find-match';
  const ACTIVE_HIGHLIGHT = 'lumo-find-active';
  const MAX_MATCHES = 1000;
  const SEARCH_DEBOUNCE_MS = 120;
  const SKIPPED_TAGS = ['script', 'style', 'noscript', 'input', 'textarea', 'select', 'option'];

  const FONT_STACK = 'system-ui, -apple-system, "Segoe UI", Roboto, Ubuntu, Cantarell, "Noto Sans", sans-serif';
  const CSS_TEXT = `
#${PANEL_ID} {
  position: fixed !important; top: 14px; right: 14px; z-index: 2147483647;
  display: none; box-sizing: border-box; min-width: 278px; max-width: min(420px, calc(100vw - 28px));
  padding: 8px; border: 1px solid rgba(0, 0, 0, 0.14); border-radius: 8px;
  background: rgba(255, 255, 255, 0.96); color: #1f2328; box-shadow: 0 10px 26px rgba(0, 0, 0, 0.18);
  font: 13px/1.4 ${FONT_STACK};
  -webkit-backdrop-filter: blur(16px); backdrop-filter: blur(16px);
}
#${PANEL_ID}[data-visible="true"] { display: flex; align-items: center; gap: 6px; }
#${PANEL_ID} input {
  flex: 1 1 auto; min-width: 0; height: 28px; box-sizing: border-box;
  border: 1px solid rgba(0, 0, 0, 0.16); border-radius: 6px; padding: 0 8px;
  background: #fff; color: #1f2328; font: inherit; outline: none;
}
#${PANEL_ID} input:focus { border-color: #3b82f6; box-shadow: 0 0 0 2px rgba(59, 130, 246, 0.16); }
#${PANEL_ID} [data-lumo-find-counter] {
  flex: 0 0 auto; min-width: 42px; color: #5f6b7a; text-align: center; font-size: 12px; white-space: nowrap;
}
#${PANEL_ID} button {
  width: 28px; height: 28px; border: none; border-radius: 6px; background: transparent;
  color: #30363d; font: 15px/1 ${FONT_STACK}; cursor: pointer;
}
#${PANEL_ID} button:hover { background: rgba(0, 0, 0, 0.08); }
#${PANEL_ID} [data-lumo-find-status] {
  position: absolute; left: 10px; top: calc(100% + 4px); color: #d1242f; font-size: 12px; white-space: nowrap;
}
@media (prefers-color-scheme: dark) {
  #${PANEL_ID} {
    border-color: rgba(255, 255, 255, 0.16); background: rgba(31, 35, 40, 0.94); color: #f0f3f6;
    box-shadow: 0 10px 26px rgba(0, 0, 0, 0.36);
  }
  #${PANEL_ID} input { border-color: rgba(255, 255, 255, 0.18); background: rgba(255, 255, 255, 0.08); color: #f0f3f6; }
  #${PANEL_ID} [data-lumo-find-counter] { color: #b7c0cc; }
  #${PANEL_ID} button { color: #f0f3f6; }
  #${PANEL_ID} button:hover { background: rgba(255, 255, 255, 0.12); }
}
::highlight(${MATCH_HIGHLIGHT}) { background-color: rgba(255, 214, 10, 0.58); color: inherit; }
::highlight(${ACTIVE_HIGHLIGHT}) { background-color: rgba(255, 149, 0, 0.9); }
mark[${MARK_ATTR}] { background: rgba(255, 214, 10, 0.58); color: inherit; padding: 0; }
mark[${MARK_ATTR}][${ACTIVE_ATTR}] { background: rgba(255, 149, 0, 0.9); }
`;

  const config = window.lumoConfig || {};
  const state = {
    enabled: config.enable_find === true,
    panel: null,
    field: null,
    counter: null,
    status: null,
    matches: [],
    activeIndex: -1,
    query: '',
    truncated: false,
    marks: [],
    observer: null,
    timer: null,
    isOpen: false,
  };

  function getState() {
    return {
      enabled: state.enabled,
      isOpen: state.isOpen,
      query: state.query,
      matchCount: state.matches.length,
      activeIndex: state.activeIndex,
      truncated: state.truncated,
    };
  }

  function hasHighlightApi() {
    return typeof CSS !== 'undefined' && CSS && CSS.highlights && typeof Highlight === 'function';
  }

  // Panel -------------------------------------------------------------------

  function makeButton(text, label, action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.title = label;
    button.setAttribute('aria-label', label);
    button.addEventListener('click', action);
    return button;
  }

  function ensurePanel() {
    if (state.panel) return;
    injectStyle(CSS_TEXT, STYLE_ID);
    const panel = document.createElement('div');
    panel.id = PANEL_ID;
    panel.setAttribute('role', 'search');
    panel.setAttribute('aria-label', 'Find in page');

    const field = document.createElement('input');
    field.type = 'search';
    field.setAttribute('autocomplete', 'off');
    field.spellcheck = false;
    field.placeholder = 'Find';
    field.setAttribute('aria-label', 'Find in page');
    field.addEventListener('input', () => scheduleSearch(field.value));
    field.addEventListener('keydown', (event) => {
      if (event.isComposing) return;
      if (event.key === 'Enter') {
        event.preventDefault();
        event.stopPropagation();
        if (event.shiftKey) previous();
        else next();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    });

    const counter = document.createElement('span');
    counter.setAttribute('data-lumo-find-counter', '');
    counter.textContent = '0/0';
    const status = document.createElement('span');
    status.setAttribute('data-lumo-find-status', '');

    panel.append(field, counter,
      makeButton('<', 'Find Previous', () => previous()),
      makeButton('>', 'Find Next', () => next()),
      makeButton('x', 'Close Find', () => close()),
      status);
    (document.body || document.documentElement).appendChild(panel);
    Object.assign(state, { panel, field, counter, status });
  }

  function updateCounter() {
    if (state.counter) {
      const index = state.activeIndex >= 0 ? state.activeIndex + 1 : 0;
      state.counter.textContent = `${index}/${state.matches.length}${state.truncated ? '+' : ''}`;
    }
    if (state.status) {
      state.status.textContent = state.query !== '' && state.matches.length === 0 ? 'No results' : '';
    }
  }

  // Watching the page ------------------------------------------------------

  function stopWatching() {
    if (state.observer) state.observer.disconnect();
  }

  function watchPage() {
    if (!state.isOpen || state.query === '' || !document.body || typeof MutationObserver !== 'function') return;
    if (!state.observer) {
      state.observer = new MutationObserver((records) => {
        const panel = state.panel;
        if (panel && records.every((record) => panel.contains(record.target))) return;
        scheduleSearch(state.query);
      });
    }
    state.observer.observe(document.body, { childList: true, characterData: true, subtree: true });
  }

  function scheduleSearch(query) {
    clearTimeout(state.timer);
    state.timer = setTimeout(() => {
      state.timer = null;
      runSearch(query);
    }, SEARCH_DEBOUNCE_MS);
  }

  // Matching ---------------------------------------------------------------

  function isSearchable(node) {
    if (!node.nodeValue) return false;
    for (let element = node.parentElement; element; element = element.parentElement) {
      if (element === state.panel) return false;
      if (SKIPPED_TAGS.includes(element.tagName.toLowerCase())) return false;
      if (element.isContentEditable || element.getAttribute('contenteditable') === 'true') return false;
      if (element.hidden || element.getAttribute('aria-hidden') === 'true') return false;
    }
    return true;
  }

  // The locale lower-cased text and, when lower-casing changed its length
  // (İ becomes i and a combining dot), where each of its characters comes
  // from: starts[k] and ends[k] delimit the original character that produced
  // lower-cased position k, so a hit covers whole original characters.
  function lowerCased(original) {
    const whole = original.toLocaleLowerCase();
    if (whole.length === original.length) return { text: whole, starts: null, ends: null };
    let text = '';
    const starts = [];
    const ends = [];
    for (let at = 0; at < original.length;) {
      const character = String.fromCodePoint(original.codePointAt(at));
      const lower = character.toLocaleLowerCase();
      for (let k = 0; k < lower.length; k++) {
        starts.push(at);
        ends.push(at + character.length);
      }
      text += lower;
      at += character.length;
    }
    return { text, starts, ends };
  }

  function collectMatches(query) {
    const q = query.toLocaleLowerCase();
    if (q === '' || !document.body || typeof document.createTreeWalker !== 'function') {
      return { matches: [], truncated: false };
    }
    const filter = typeof NodeFilter !== 'undefined' ? NodeFilter
      : { SHOW_TEXT: 4, FILTER_ACCEPT: 1, FILTER_REJECT: 2 };
    const walker = document.createTreeWalker(document.body, filter.SHOW_TEXT, {
      acceptNode: (node) => (isSearchable(node) ? filter.FILTER_ACCEPT : filter.FILTER_REJECT),
    });
    const matches = [];
    const step = Math.max(q.length, 1);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const { text, starts, ends } = lowerCased(node.nodeValue);
      for (let i = text.indexOf(q); i !== -1; i = text.indexOf(q, i + step)) {
        const start = starts ? starts[i] : i;
        const end = ends ? ends[i + q.length - 1] : i + q.length;
        const range = document.createRange();
        range.setStart(node, start);
        range.setEnd(node, end);
        matches.push({ node, start, end, range, mark: null });
        if (matches.length >= MAX_MATCHES) return { matches, truncated: true };
      }
    }
    return { matches, truncated: false };
  }

  function removeHighlights() {
    if (hasHighlightApi()) {
      CSS.highlights.delete(MATCH_HIGHLIGHT);
      CSS.highlights.delete(ACTIVE_HIGHLIGHT);
    }
    for (const mark of document.querySelectorAll(`mark[${MARK_ATTR}]`)) {
      const parent = mark.parentNode;
      if (!parent) continue;
      parent.replaceChild(document.createTextNode(mark.textContent), mark);
      parent.normalize();
    }
    state.marks = [];
  }

  function wrapInMarks(matches) {
    const byNode = new Map();
    for (const match of matches) {
      if (!byNode.has(match.node)) byNode.set(match.node, []);
      byNode.get(match.node).push(match);
    }
    // From the last match of a node to the first, so that splitting the node
    // keeps the offsets of the earlier matches valid.
    for (const [node, nodeMatches] of byNode) {
      for (let k = nodeMatches.length - 1; k >= 0; k--) {
        const match = nodeMatches[k];
        try {
          const middle = node.splitText(match.start);
          middle.splitText(match.end - match.start);
          const mark = document.createElement('mark');
          mark.setAttribute(MARK_ATTR, '');
          middle.parentNode.insertBefore(mark, middle);
          mark.appendChild(middle);
          match.mark = mark;
        } catch (error) {
          match.mark = null;
        }
      }
    }
    state.marks = matches.map((match) => match.mark).filter(Boolean);
  }

  function showActive() {
    const active = state.matches[state.activeIndex];
    if (hasHighlightApi()) {
      if (active) CSS.highlights.set(ACTIVE_HIGHLIGHT, new Highlight(active.range));
      else CSS.highlights.delete(ACTIVE_HIGHLIGHT);
      return;
    }
    for (const mark of state.marks) mark.removeAttribute(ACTIVE_ATTR);
    if (active && active.mark) active.mark.setAttribute(ACTIVE_ATTR, '');
  }

  function scrollToActive() {
    const active = state.matches[state.activeIndex];
    if (!active) return;
    let target = active.mark;
    if (!target) {
      const start = active.range.startContainer;
      target = start.nodeType === 1 ? start : start.parentElement;
    }
    if (target && typeof target.scrollIntoView === 'function') {
      target.scrollIntoView({ block: 'center', inline: 'nearest' });
    }
  }

  function runSearch(query = state.query) {
    clearTimeout(state.timer);
    state.timer = null;
    state.query = String(query);
    // The script's own edits of the page must not schedule another search.
    stopWatching();
    removeHighlights();
    state.matches = [];
    state.activeIndex = -1;
    state.truncated = false;
    if (state.query !== '') {
      const found = collectMatches(state.query);
      state.matches = found.matches;
      state.truncated = found.truncated;
      state.activeIndex = state.matches.length > 0 ? 0 : -1;
      if (state.matches.length > 0) {
        if (hasHighlightApi()) {
          CSS.highlights.set(MATCH_HIGHLIGHT, new Highlight(...state.matches.map((match) => match.range)));
        } else {
          wrapInMarks(state.matches);
        }
        showActive();
      }
    }
    updateCounter();
    scrollToActive();
    watchPage();
  }

  // Operations -------------------------------------------------------------

  function open() {
    if (!state.enabled) return getState();
    ensurePanel();
    state.panel.setAttribute('data-visible', 'true');
    state.isOpen = true;
    const field = state.field;
    requestAnimationFrame(() => {
      field.focus();
      field.select();
    });
    if (field.value !== '') runSearch(field.value);
    else updateCounter();
    watchPage();
    return getState();
  }

  function close() {
    if (!state.enabled || !state.panel) return getState();
    clearTimeout(state.timer);
    state.timer = null;
    state.panel.removeAttribute('data-visible');
    state.isOpen = false;
    stopWatching();
    removeHighlights();
    state.matches = [];
    state.activeIndex = -1;
    state.truncated = false;
    updateCounter();
    return getState();
  }

  function move(delta) {
    if (!state.enabled) return getState();
    if (state.query === '' && state.field && state.field.value !== '') runSearch(state.field.value);
    const count = state.matches.length;
    if (count === 0) return getState();
    state.activeIndex = (state.activeIndex + delta + count) % count;
    showActive();
    updateCounter();
    scrollToActive();
    return getState();
  }

  function next() {
    return move(1);
  }

  function previous() {
    return move(-1);
  }

  function search(query) {
    if (!state.enabled) return getState();
    const text = query === undefined || query === null ? '' : String(query);
    if (state.field) state.field.value = text;
    runSearch(text);
    return getState();
  }

  // macOS has menu shortcuts of its own for finding.
  // Asked on every key press: the modifiers, cheapest to read, come first.
  function getFindShortcutAction(event) {
    if (!event || !event.ctrlKey || event.metaKey || event.altKey) return '';
    const agent = typeof navigator !== 'undefined' && navigator ? String(navigator.userAgent || '') : '';
    if (/macintosh|mac os x/i.test(agent)) return '';
    const key = String(event.key || '').toLowerCase();
    if (key === 'f' && !event.shiftKey) return 'open';
    if (key === 'g') return event.shiftKey ? 'previous' : 'next';
    return '';
  }

  const lumoFind = { open, close, next, previous, search, getState, getFindShortcutAction };
  window.lumoFind = lumoFind;

  // After the page's own handlers, its window listeners included, so that a
  // page with a find of its own keeps Ctrl+F: for each find key the capture
  // listener moves the deciding listener to the end of the window's list,
  // behind every listener the page has added by then. The action the capture
  // listener found travels with the event it belongs to.
  let pendingKey = null;
  let pendingAction = '';
  function decideFindShortcut(event) {
    if (event !== pendingKey) return;
    pendingKey = null;
    if (event.defaultPrevented || !state.enabled) return;
    event.preventDefault();
    lumoFind[pendingAction]();
  }
  window.addEventListener('keydown', (event) => {
    if (!state.enabled) return;
    const action = getFindShortcutAction(event);
    if (!action) return;
    pendingKey = event;
    pendingAction = action;
    window.removeEventListener('keydown', decideFindShortcut);
    window.addEventListener('keydown', decideFindShortcut);
  }, true);
})();
