// ===========================================================================
// The context menu of the main frame
// ===========================================================================

function contextMenuTexts(chinese) {
  return chinese
    ? { downloadImage: '下载图片', downloadVideo: '下载视频', downloadFile: '下载文件', copyAddress: '复制地址',
      openInBrowser: '浏览器打开' }
    : { downloadImage: 'Download Image', downloadVideo: 'Download Video', downloadFile: 'Download File',
      copyAddress: 'Copy Address', openInBrowser: 'Open in Browser' };
}

const MENU_THEMES = {
  dark: { background: '#2d2d2d', border: '1px solid #404040', color: '#ffffff',
    shadow: '0 4px 16px rgba(0, 0, 0, 0.4)', hoverBackground: '#404040' },
  light: { background: '#ffffff', border: '1px solid #e0e0e0', color: '#333333',
    shadow: '0 4px 16px rgba(0, 0, 0, 0.15)', hoverBackground: '#d0d0d0' },
};

const MENU_CONFIG = {
  id: 'lumo-context-menu', minWidth: '120px', borderRadius: '6px', fontSize: '13px', zIndex: '999999',
  fontFamily: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif", itemPadding: '8px 16px',
  itemLineHeight: '1.2', itemBorderRadius: '3px', itemTransition: 'background-color 0.1s ease',
};

function getTheme() {
  const dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
  return MENU_THEMES[dark ? 'dark' : 'light'] || MENU_THEMES.light;
}

function getMenuStyles(theme) {
  return {
    menu: `position:fixed;background:${theme.background};border:${theme.border};box-shadow:${theme.shadow};`
      + `border-radius:${MENU_CONFIG.borderRadius};padding:4px 0;min-width:${MENU_CONFIG.minWidth};`
      + `font-family:${MENU_CONFIG.fontFamily};font-size:${MENU_CONFIG.fontSize};color:${theme.color};`
      + `z-index:${MENU_CONFIG.zIndex};display:none;user-select:none;-webkit-user-select:none;`,
    item: `padding:${MENU_CONFIG.itemPadding};cursor:pointer;user-select:none;-webkit-user-select:none;`
      + `font-weight:400;line-height:${MENU_CONFIG.itemLineHeight};transition:${MENU_CONFIG.itemTransition};`
      + `white-space:nowrap;border-radius:${MENU_CONFIG.itemBorderRadius};margin:2px 4px;border-bottom:none;`,
  };
}

function createContextMenu(theme) {
  const menu = document.createElement('div');
  menu.id = MENU_CONFIG.id;
  menu.style.cssText = getMenuStyles(theme).menu;
  (document.body || document.documentElement).appendChild(menu);
  return menu;
}

function createMenuItem(text, action, theme) {
  const item = document.createElement('div');
  item.style.cssText = getMenuStyles(theme).item;
  item.textContent = text;
  item.addEventListener('mouseenter', () => {
    item.style.backgroundColor = theme.hoverBackground;
  });
  item.addEventListener('mouseleave', () => {
    item.style.backgroundColor = 'transparent';
  });
  item.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    action();
    hideContextMenu();
  });
  return item;
}

function showContextMenu(x, y, items) {
  const existing = document.getElementById(MENU_CONFIG.id);
  if (existing) existing.remove();
  // Made anew at each opening, so the current colour scheme applies.
  const theme = getTheme();
  const menu = createContextMenu(theme);
  for (const { text, action } of items) menu.appendChild(createMenuItem(text, action, theme));
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  menu.style.display = 'block';
  const rect = menu.getBoundingClientRect();
  if (rect.right > window.innerWidth) menu.style.left = `${x - rect.width}px`;
  if (rect.bottom > window.innerHeight) menu.style.top = `${y - rect.height}px`;
}

function hideContextMenu() {
  const menu = document.getElementById(MENU_CONFIG.id);
  if (menu) menu.style.display = 'none';
}

function downloadImage(frame, url) {
  let address = String(url);
  if (address.startsWith('/')) {
    address = location.origin + address;
  } else if (address.startsWith('./')
    || !(address.startsWith('http') || address.startsWith('data:') || address.startsWith('blob:'))) {
    try {
      address = new URL(address, location.href).href;
    } catch (_) {
      // Kept as it is; the download reports the failure.
    }
  }
  const filename = getFilenameFromUrl(address) || 'image';
  if (isSpecialDownload(address)) triggerNativeDownload(frame, address, filename);
  else downloadFile(frame, address, filename);
}

function backgroundImageAddress(element) {
  const image = element && element.style ? element.style.backgroundImage : '';
  if (!image) return null;
  const match = /url\(\s*(['"]?)(.*?)\1\s*\)/.exec(image);
  return match && match[2] ? match[2] : null;
}

function getMediaInfo(element) {
  if (!element || element.nodeType !== Node.ELEMENT_NODE) return { isMedia: false };
  if (element.tagName === 'IMG' && element.src) return { isMedia: true, url: element.src, type: 'image' };
  if (element.tagName === 'VIDEO' && (element.src || element.currentSrc)) {
    return { isMedia: true, url: element.src || element.currentSrc, type: 'video' };
  }
  let image = backgroundImageAddress(element);
  if (!image && element.parentElement) image = backgroundImageAddress(element.parentElement.closest('[style*="background-image"]'));
  return image ? { isMedia: true, url: image, type: 'image' } : { isMedia: false };
}

function copyAddress(url) {
  const clipboard = navigator.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') clipboard.writeText(url);
}

function buildMenuItems(frame, kind, data) {
  const texts = frame.menuTexts;
  const url = data.url;
  const common = [
    { text: texts.copyAddress, action: () => copyAddress(url) },
    { text: texts.openInBrowser, action: () => openWithSystem(url) },
  ];
  if (kind === 'media') {
    const text = data.type === 'video' ? texts.downloadVideo : texts.downloadImage;
    return [{ text, action: () => downloadImage(frame, url) }, ...common];
  }
  if (isDownloadableFile(url)) {
    return [{ text: texts.downloadFile, action: () => downloadFile(frame, url, getFilenameFromUrl(url)) }, ...common];
  }
  return common;
}

function handleContextMenu(frame, event) {
  const target = event.target;
  const media = getMediaInfo(target);
  let link = null;
  if (!media.isMedia && target && typeof target.closest === 'function') {
    const anchor = target.closest('a');
    if (anchor && anchorAddress(anchor)) link = anchorAddress(anchor);
  }
  // Anything else keeps the engine's own menu.
  if (!media.isMedia && !link) return;
  event.preventDefault();
  event.stopPropagation();
  const items = media.isMedia ? buildMenuItems(frame, 'media', media) : buildMenuItems(frame, 'link', { url: link });
  showContextMenu(event.clientX, event.clientY, items);
}

function installContextMenu(frame) {
  document.addEventListener('contextmenu', (event) => handleContextMenu(frame, event), true);
  document.addEventListener('click', hideContextMenu);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') hideContextMenu();
  });
}
