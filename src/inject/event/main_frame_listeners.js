  // setUpMainFrame, continued, to its end: the listeners, in their order.

  // 2. The drag strip.
  installDragStrip(appWindow);

  // 3. Shortcuts.
  if (config.disabled_web_shortcuts !== true) {
    document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
    document.addEventListener('keydown', noteShortcutKeydown, true);
    document.addEventListener('keyup', handleWebShortcut, true);
    window.addEventListener('keydown', handleWindowShortcut);
  }

  // 4. Clipboard repairs, also with the web shortcuts off.
  document.addEventListener('keydown', handleClipboardShortcut, true);
  document.addEventListener('keyup', handleClipboardPasteFallback, true);
  document.addEventListener('paste', handlePaste, true);

  // 5. Link routing: document capture before the page's handlers, window
  // bubble after all of them.
  window.addEventListener('click', (event) => handleProtocolLinkClick(event, handleExternalLink));
  window.addEventListener('click', openUnhandledBlankLink);
  document.addEventListener('click', detectAnchorElementClick, true);
  document.addEventListener('auxclick', openMiddleClickedLink, true);

  // 6. window.open.
  window.open = openWindow;

  // 7. The default zoom.
  try {
    setDefaultZoom();
  } catch (error) {
    console.log(error);
  }

  // 8. The input-method Enter guard.
  document.addEventListener('keydown', handleInputMethodEnter, true);

  // 9. The context menu.
  document.addEventListener('contextmenu', handleContextMenu, true);
  document.addEventListener('click', hideContextMenu);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') hideContextMenu();
  });
}
