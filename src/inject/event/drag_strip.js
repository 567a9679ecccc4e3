// ===========================================================================
// The drag strip
// ===========================================================================
function installDragStrip(appWindow) {
  if (!document.getElementById('lumo-top-dom') && hasImmersiveHeader() && document.body) {
    const created = document.createElement('div');
    created.id = 'lumo-top-dom';
    document.body.appendChild(created);
  }
  const strip = document.getElementById('lumo-top-dom');
  if (!strip) return;
  const startDragging = () => {
    if (!appWindow) return;
    Promise.resolve()
      .then(() => appWindow.startDragging())
      .catch((error) => console.error('[Lumo] Failed to start dragging the window:', error));
  };
  strip.addEventListener('touchstart', startDragging);
  strip.addEventListener('mousedown', (event) => {
    event.preventDefault();
    // The second press of a double click belongs to the dblclick below.
    if (event.buttons === 1 && event.detail !== 2) startDragging();
  });
  strip.addEventListener('dblclick', () => {
    if (appWindow) toggleNativeFullscreen(appWindow);
  });
}
