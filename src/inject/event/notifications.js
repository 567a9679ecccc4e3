// ===========================================================================
// Notifications
// ===========================================================================
//
// The page's Notification shows a desktop notification through the native
// side. The state of the bridge is one object per document, made by
// installNotificationBridge (badge.js installs the badge beside it):
//
//   permVal             what Notification.permission reads, "granted" at start
//   pageManagedBadge    the page set the badge itself; the automatic count
//                       leaves it alone
//   autoBadgeActive     the badge shows a count raised by notifications
//   liveNotifications   notification id -> notification, in insertion order
//   notifSeq            notifications made in this document
//   interactionSeq      raised by every click, key press and window focus
//   pendingFocusClick   {id, at}: the notification a focus soon after `at`
//                       counts as a click on, where the native side cannot
//                       report the click itself
//   clone               the engine's structuredClone, as it was at start

const MAX_TRACKED_NOTIFICATIONS = 200;
const FOCUS_CLICK_WINDOW_MS = 60000;

function newNotificationState() {
  return {
    permVal: 'granted',
    pageManagedBadge: false,
    autoBadgeActive: false,
    liveNotifications: new Map(),
    notifSeq: 0,
    interactionSeq: 0,
    pendingFocusClick: null,
    clone: window.structuredClone,
  };
}

function ignoreRejection() {}

function warnWithdrawFailure(error) {
  console.warn('[Lumo] Failed to withdraw notification:', error);
}

function notificationText(value) {
  return value === undefined || value === null ? '' : String(value);
}

function absoluteNotificationIcon(icon) {
  if (icon.startsWith('//')) return location.protocol + icon;
  if (icon.startsWith('/')) return location.origin + icon;
  return icon;
}

// The options' data as the notification keeps it: a structured clone, so
// the page's later changes to its object do not show; a value that cannot be
// cloned makes the constructor throw, as the engine's does.
function clonedNotificationData(state, data) {
  if (data === undefined || data === null) return null;
  return typeof state.clone === 'function' ? state.clone.call(window, data) : data;
}

function forgetNotification(state, notification) {
  state.liveNotifications.delete(notification._id);
  if (state.pendingFocusClick && state.pendingFocusClick.id === notification._id) state.pendingFocusClick = null;
}

// The class pages get as `Notification`. It derives from the engine's
// EventTarget; where that cannot be constructed, from one whose constructor
// returns a document fragment, which carries native event state.
function makeNotificationClass(state) {
  let NotificationBase = EventTarget;
  try {
    new EventTarget();
  } catch (_) {
    NotificationBase = class extends EventTarget {
      constructor() {
        const fragment = document.createDocumentFragment();
        Object.setPrototypeOf(fragment, new.target.prototype);
        return fragment;
      }
    };
  }

  // What the prototype's read-only accessors read, per notification.
  const values = new WeakMap();
  function readValue(notification, name) {
    const own = values.get(notification);
    if (!own) throw new TypeError(`The Notification.${name} getter can only be used on instances of Notification`);
    return own[name];
  }
  function handlerOf(notification, type) {
    return notification._handlers[type] || null;
  }
  function setHandler(notification, type, handler) {
    const previous = notification._handlers[type];
    if (previous) notification.removeEventListener(type, previous);
    delete notification._handlers[type];
    if (typeof handler === 'function') {
      notification._handlers[type] = handler;
      notification.addEventListener(type, handler);
    }
  }

  class LumoNotification extends NotificationBase {
    constructor(title, options) {
      if (arguments.length === 0) throw new TypeError('Not enough arguments');
      const settings = options && typeof options === 'object' ? options : {};
      const data = clonedNotificationData(state, settings.data);
      super();
      values.set(this, {
        title: notificationText(title),
        body: notificationText(settings.body),
        tag: notificationText(settings.tag),
        dir: settings.dir || 'auto',
        lang: notificationText(settings.lang),
        icon: absoluteNotificationIcon(notificationText(settings.icon)),
        silent: settings.silent === undefined || settings.silent === null ? null : Boolean(settings.silent),
        data,
      });
      this.requireInteraction = settings.requireInteraction === undefined ? false : Boolean(settings.requireInteraction);
      this.timestamp = settings.timestamp === undefined ? Date.now() : settings.timestamp;

      state.notifSeq += 1;
      const sequence = state.notifSeq;
      // Letters, digits and "-" only: the native side's id rule.
      const id = `lumo-${sequence}-${Math.random().toString(36).slice(2, 10)}`;
      Object.defineProperty(this, '_id', { value: id, enumerable: false });
      Object.defineProperty(this, '_handlers', { value: {}, enumerable: false });
      showNotification(state, this, sequence);
    }

    get onclick() { return handlerOf(this, 'click'); }
    set onclick(handler) { setHandler(this, 'click', handler); }
    get onshow() { return handlerOf(this, 'show'); }
    set onshow(handler) { setHandler(this, 'show', handler); }
    get onerror() { return handlerOf(this, 'error'); }
    set onerror(handler) { setHandler(this, 'error', handler); }
    get onclose() { return handlerOf(this, 'close'); }
    set onclose(handler) { setHandler(this, 'close', handler); }

    get title() { return readValue(this, 'title'); }
    get dir() { return readValue(this, 'dir'); }
    get lang() { return readValue(this, 'lang'); }
    get body() { return readValue(this, 'body'); }
    get tag() { return readValue(this, 'tag'); }
    get icon() { return readValue(this, 'icon'); }
    get silent() { return readValue(this, 'silent'); }
    get data() { return readValue(this, 'data'); }

    // Called on something that is no notification it throws, as every
    // operation of an interface does.
    close() {
      if (!values.has(this)) throw new TypeError('Can only call Notification.close on instances of Notification');
      if (state.liveNotifications.get(this._id) !== this) return;
      forgetNotification(state, this);
      invokeNative('close_notification', { id: this._id }).catch(warnWithdrawFailure);
      // Later, so a "close" handler that raises a same-tag notification does
      // not run inside a constructor that is still replacing.
      setTimeout(() => this.dispatchEvent(new Event('close')), 0);
    }

    static get permission() { return state.permVal; }
    // Pages may set it; they read back what they set.
    static set permission(value) { state.permVal = value; }

    // The callback is optional (the function's length is 0).
    static requestPermission(callback = undefined) {
      if (typeof callback === 'function') callback(state.permVal);
      return Promise.resolve(state.permVal);
    }
  }

  // Every member of an interface is enumerable, its operations too.
  for (const target of [LumoNotification, LumoNotification.prototype]) {
    for (const name of Object.getOwnPropertyNames(target)) {
      const member = Object.getOwnPropertyDescriptor(target, name);
      if (name === 'constructor' || !member.configurable || !('get' in member || typeof member.value === 'function')) continue;
      Object.defineProperty(target, name, { ...member, enumerable: true });
    }
  }
  Object.defineProperty(LumoNotification.prototype, Symbol.toStringTag, { value: 'Notification', configurable: true });
  Object.defineProperty(LumoNotification, 'name', { value: 'Notification', configurable: true });
  Object.defineProperty(LumoNotification, 'length', { value: 1, configurable: true });
  return LumoNotification;
}

// Steps of the constructor once the notification has its id: replace one of
// the same tag, track it, and ask the native side to show it.
function showNotification(state, notification, sequence) {
  const id = notification._id;
  if (notification.tag) {
    for (const other of Array.from(state.liveNotifications.values())) {
      if (other.tag === notification.tag) other.close();
    }
  }
  state.liveNotifications.set(id, notification);
  while (state.liveNotifications.size > MAX_TRACKED_NOTIFICATIONS) state.liveNotifications.values().next().value.close();

  const background = typeof document.hasFocus === 'function' ? !document.hasFocus() : true;
  const createdAt = Date.now();
  const interactionAtCreation = state.interactionSeq;
  // Replies may arrive out of order: every decision below compares with the
  // live entry, the newest sequence and the interaction count.
  state.pendingFocusClick = null;

  const params = {
    id,
    title: notification.title,
    body: notification.body,
    icon: notification.icon,
    silent: notification.silent === true,
  };
  invokeNative('send_notification', { params }).then((outcome) => {
    if (state.liveNotifications.get(id) !== notification) {
      invokeNative('close_notification', { id }).catch(warnWithdrawFailure);
      return;
    }
    const unread = state.interactionSeq === interactionAtCreation;
    // Never true on this desktop: the native side shows every notification
    // it is sent.
    if (outcome && outcome.suppressed) {
      forgetNotification(state, notification);
      if (unread && !state.pageManagedBadge) state.autoBadgeActive = true;
      return;
    }
    // nativeClick: the notification server reports clicks, and the native
    // side hands them to notificationClick. Otherwise a focus of the window
    // soon after counts as the click.
    if (unread && sequence === state.notifSeq && background && !(outcome && outcome.nativeClick)) {
      state.pendingFocusClick = { id, at: createdAt };
    }
    notification.dispatchEvent(new Event('show'));
    if (unread) incrementAutoBadge(state);
  }, () => {
    if (state.liveNotifications.get(id) !== notification) return;
    forgetNotification(state, notification);
    notification.dispatchEvent(new Event('error'));
  });
}

// The native side's report of a click on the notification `id`; it stands
// in for a click inferred from the focus.
function notificationClick(state, id) {
  const notification = state.liveNotifications.get(id);
  if (!notification) return;
  state.pendingFocusClick = null;
  notification.dispatchEvent(new Event('click'));
}

// A focus of the window soon after a notification raised in the background
// counts as a click on it, once.
function focusAsNotificationClick(state) {
  state.interactionSeq += 1;
  const pending = state.pendingFocusClick;
  state.pendingFocusClick = null;
  if (!pending || Date.now() - pending.at > FOCUS_CLICK_WINDOW_MS) return;
  const notification = state.liveNotifications.get(pending.id);
  if (notification) notification.dispatchEvent(new Event('click'));
}

// Installed at document start, so a page's feature test already finds the
// replacements. Nothing is installed without the native bridge.
function installNotificationBridge() {
  const core = nativeAtStart && nativeAtStart.core;
  if (!core || typeof core.invoke !== 'function') return;
  if (typeof EventTarget !== 'function' || typeof Event !== 'function') return;
  const state = newNotificationState();
  const LumoNotification = makeNotificationClass(state);

  window.addEventListener('focus', () => focusAsNotificationClick(state));
  document.addEventListener('click', () => clearAutoBadge(state), true);
  document.addEventListener('keydown', () => clearAutoBadge(state), true);

  try {
    Object.defineProperty(window, 'Notification', { value: LumoNotification, configurable: true, writable: true });
  } catch (_) {
    // The page keeps the engine's Notification.
  }
  try {
    Object.defineProperty(window, '__lumoNotificationClick', {
      value: (id) => notificationClick(state, id),
      configurable: true,
      writable: true,
    });
  } catch (_) {
    // Clicks are then only inferred from the focus.
  }
  installBadgeInterface(state);
}
