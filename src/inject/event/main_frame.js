// ===========================================================================
// The DOMContentLoaded step
// ===========================================================================

// What the steps of setUpMainFrame share: the current window, the page
// configuration, the internal matcher, the engine's own window.open, the
// anchors this script clicks to make the engine download, and the new-tab
// link that waits for the page's own click handlers.
function createMainFrameContext() {
  const config = getPageConfig();
  return {
    appWindow: nativeAtStart.window.getCurrentWindow(),
    config,
    forceInternalNavigation: config.force_internal_navigation === true,
    matchesInternalUrl: createInternalUrlMatcher(config.internal_url_regex),
    savedOpen: window.open,
    nativeDownloadAnchors: new WeakSet(),
    pendingBlankLink: null,
    menuTexts: contextMenuTexts(isChineseLanguage()),
  };
}

// Runs once the document is parsed; each step is a function of the file of
// its concern, and their order is the order of the listeners.
function setUpMainFrame() {
  const frame = createMainFrameContext();
  installDragStrip(frame.appWindow);
  installShortcuts(frame.config);
  installClipboardRepairs();
  installLinkRouting(frame);
  installWindowOpen(frame);
  applyDefaultZoom();
  installInputMethodEnterGuard();
  installContextMenu(frame);
}
