  // installNotificationBridge, continued, to its end: the badge, and the
  // installation of both.

  function setAppBadge(count) {
    if (count === undefined) {
      pageManagedBadge = true;
      autoBadgeActive = false;
      return call('set_dock_badge_label', { label: '•' }).then(ignore, ignore);
    }
    const value = Number(count);
    if (!Number.isFinite(value)) return Promise.reject(new TypeError('Badge count must be a finite number.'));
    const whole = Math.floor(value);
    autoBadgeActive = false;
    if (whole <= 0) {
      pageManagedBadge = false;
      return call('clear_dock_badge').then(ignore, ignore);
    }
    pageManagedBadge = true;
    return call('set_dock_badge', { count: Math.min(whole, 99999) }).then(ignore, ignore);
  }

  function clearAppBadge() {
    pageManagedBadge = false;
    autoBadgeActive = false;
    return call('clear_dock_badge').then(ignore, ignore);
  }

  window.addEventListener('focus', () => {
    interactionSeq += 1;
    const pending = pendingFocusClick;
    pendingFocusClick = null;
    if (!pending || Date.now() - pending.at > FOCUS_CLICK_WINDOW_MS) return;
    const notification = liveNotifications.get(pending.id);
    if (notification) notification.dispatchEvent(new Event('click'));
  });
  document.addEventListener('click', clearAutoBadge, true);
  document.addEventListener('keydown', clearAutoBadge, true);

  try {
    Object.defineProperty(window, 'Notification', { value: LumoNotification, configurable: true, writable: true });
  } catch (_) {
    // The page keeps the engine's Notification.
  }
  try {
    Object.defineProperty(window, '__lumoNotificationClick', { value: notificationClick, configurable: true, writable: true });
  } catch (_) {
    // Only platforms with exact click reports call it.
  }
  try {
    Object.defineProperty(navigator, 'setAppBadge', { value: setAppBadge, configurable: true, writable: true });
    Object.defineProperty(navigator, 'clearAppBadge', { value: clearAppBadge, configurable: true, writable: true });
  } catch (_) {
    // The page has no badge interface then.
  }
}
