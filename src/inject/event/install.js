// ===========================================================================
// Installation, before any script of the page
// ===========================================================================

deferWindowClose();
document.addEventListener('DOMContentLoaded', setUpMainFrame);
installNotificationBridge();

// For site styles and the user's own script; assigned, not declared, so a
// page's own declaration of one of these names shadows it without error.
window.getDesktopPlatform = getDesktopPlatform;
window.isNonMacDesktop = isNonMacDesktop;
window.hasImmersiveHeader = hasImmersiveHeader;
window.getUserLanguage = getUserLanguage;
window.isChineseLanguage = isChineseLanguage;
