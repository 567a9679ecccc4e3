// ===========================================================================
// The launcher badge
// ===========================================================================
//
// navigator.setAppBadge and clearAppBadge, and the automatic count that
// notifications raised while the page is not read put on the badge. The
// state is the notification bridge's (notifications.js).

// The automatic count goes up, unless the page manages the badge itself.
function incrementAutoBadge(state) {
  if (state.pageManagedBadge) return;
  state.autoBadgeActive = true;
  invokeNative('increment_dock_badge').catch(ignoreRejection);
}

// The user is reading the page: a later focus is a switch of application,
// not a notification click, and the automatic count is done.
function clearAutoBadge(state) {
  state.interactionSeq += 1;
  state.pendingFocusClick = null;
  if (state.autoBadgeActive && !state.pageManagedBadge) {
    state.autoBadgeActive = false;
    invokeNative('clear_dock_badge').catch(ignoreRejection);
  }
}

function setAppBadgeFor(state, count) {
  if (count === undefined) {
    state.pageManagedBadge = true;
    state.autoBadgeActive = false;
    return invokeNative('set_dock_badge_label', { label: '•' }).then(ignoreRejection, ignoreRejection);
  }
  const value = Number(count);
  if (!Number.isFinite(value)) return Promise.reject(new TypeError('Badge count must be a finite number.'));
  const whole = Math.floor(value);
  state.autoBadgeActive = false;
  if (whole <= 0) {
    state.pageManagedBadge = false;
    return invokeNative('clear_dock_badge').then(ignoreRejection, ignoreRejection);
  }
  state.pageManagedBadge = true;
  return invokeNative('set_dock_badge', { count: Math.min(whole, 99999) }).then(ignoreRejection, ignoreRejection);
}

function clearAppBadgeFor(state) {
  state.pageManagedBadge = false;
  state.autoBadgeActive = false;
  return invokeNative('clear_dock_badge').then(ignoreRejection, ignoreRejection);
}

// Both or neither: a failure to define the first leaves the second undefined.
function installBadgeInterface(state) {
  const badge = {
    setAppBadge(count) {
      return setAppBadgeFor(state, count);
    },
    clearAppBadge() {
      return clearAppBadgeFor(state);
    },
  };
  try {
    Object.defineProperty(navigator, 'setAppBadge', { value: badge.setAppBadge, configurable: true, writable: true });
    Object.defineProperty(navigator, 'clearAppBadge', { value: badge.clearAppBadge, configurable: true, writable: true });
  } catch (_) {
    // The page has no badge interface then.
  }
}
