// Site styles of the top document: the root scroll bar hidden on every site,
// content repairs for a few known sites, and the look of the drag strip that
// moves a window without a title bar.
(function () {
  'use strict';

  // Taken at document start, before any script of the page: the page may
  // later declare or assign globals of the same names. inject_style,
  // installed before this script, adds the sheets.
  const injectStyle = window.__LUMO_INJECT_STYLE__;
  const hasImmersiveHeader = window.hasImmersiveHeader;
  const pageConfig = window.lumoConfig || {};

  const GLOBAL_RULES = 'html::-webkit-scrollbar { display: none !important; }';

  const DRAG_STRIP_RULES = `#lumo-top-dom {
  position: fixed;
  background: transparent;
  top: 0;
  left: 0;
  width: 100%;
  height: 20px;
  cursor: grab;
  cursor: -webkit-grab;
  -webkit-app-region: drag;
  user-select: none;
  -webkit-user-select: none;
  z-index: 99999;
}
#lumo-top-dom:active {
  cursor: grabbing;
  cursor: -webkit-grabbing;
}`;

  // content: applied on every platform. immersive: moves headers and menus
  // clear of the window controls of a hidden macOS title bar.
  const SITE_STYLES = [
    { hosts: ['wikipedia.org'], content: '#siteNotice { display: none !important; }' },
    { hosts: ['baidu.com'], content: '#content_right, .ec_wise_ad { display: none !important; }' },
    {
      hosts: ['youtube.com', 'youtube-nocookie.com'],
      content: '#masthead-ad, ytd-ad-slot-renderer, ytd-banner-promo-renderer { display: none !important; }',
    },
    { hosts: ['csdn.net'], content: '.csdn-side-toolbar, #footerRightAds, .passport-login-tip-container { display: none !important; }' },
    { hosts: ['chatgpt.com', 'chat.openai.com'], immersive: '#page-header, header.sticky { padding-top: 20px !important; }' },
    { hosts: ['claude.ai'], immersive: 'nav[aria-label="Sidebar"] { padding-top: 24px !important; }' },
    { hosts: ['gemini.google.com'], immersive: 'bard-sidenav-container, .top-bar-actions { margin-top: 10px !important; }' },
    { hosts: ['notion.so', 'notion.site'], immersive: '.notion-sidebar, .notion-topbar { padding-top: 20px !important; }' },
    { hosts: ['figma.com'], immersive: '[class*="toolbar_view--toolbar"] { padding-left: 76px !important; }' },
    { hosts: ['x.com', 'twitter.com'], immersive: 'header[role="banner"] > div { padding-top: 30px !important; }' },
    {
      hosts: ['github.com'],
      content: '.footer, .js-notification-shelf { display: none !important; }',
      immersive: '.AppHeader-globalBar { padding-left: 84px !important; }',
    },
    {
      hosts: ['weread.qq.com'],
      content: '.readerFooter_download, .wr_download_guide { display: none !important; }',
      immersive: '.readerTopBar, .navBar { padding-top: 20px !important; }',
    },
    {
      hosts: ['feishu.cn', 'larksuite.com'],
      content: '.download-guide, .suite-download-entry { display: none !important; }',
      immersive: '.suite-header, .navbar-container { padding-left: 76px !important; }',
    },
  ];

  // The host itself and all its subdomains; "notexample.com" is no
  // subdomain of "example.com".
  function matchesHost(hostname, host) {
    return hostname === host || hostname.endsWith(`.${host}`);
  }

  function matchingEntries(hostname) {
    const host = String(hostname || '').toLowerCase();
    return SITE_STYLES.filter((entry) => entry.hosts.some((name) => matchesHost(host, name)));
  }

  function immersiveHeader(config) {
    return typeof hasImmersiveHeader === 'function' && hasImmersiveHeader(config);
  }

  // The window's DOMContentLoaded comes after the document's, so the main
  // script has already made the drag strip.
  window.addEventListener('DOMContentLoaded', () => {
    const config = pageConfig;
    const matched = matchingEntries(location.hostname);
    const contentTexts = config.site_styles === false ? [] : matched.filter((e) => e.content).map((e) => e.content);
    injectStyle([GLOBAL_RULES, ...contentTexts].join('\n'), 'lumo-content-style');

    if (!immersiveHeader(config)) return;
    const mac = /mac/i.test(navigator.userAgent);
    const immersiveTexts = mac ? matched.filter((e) => e.immersive).map((e) => e.immersive) : [];
    injectStyle([...immersiveTexts, DRAG_STRIP_RULES].join('\n'), 'lumo-top-padding-style');
  });
})();
