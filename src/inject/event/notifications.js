// ===========================================================================
// Notifications and the launcher badge
// ===========================================================================

const MAX_TRACKED_NOTIFICATIONS = 200;
const FOCUS_CLICK_WINDOW_MS = 60000;

// Installed at document start, so a page's feature test already finds it.
// The function continues in badge.js, which ends it.
function installNotificationBridge() {
  const native = window.__LUMO_NATIVE__;
  const core = native && native.core;
  if (!core || typeof core.invoke !== 'function') return;
  if (typeof EventTarget !== 'function' || typeof Event !== 'function') return;
  const invoke = core.invoke;

  function call(command, args) {
    try {
      return Promise.resolve(invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function ignore() {}

  function warnWithdrawFailure(error) {
    console.warn('[Lumo] Failed to withdraw notification:', error);
  }

  let permVal = 'granted';
  let pageManagedBadge = false;
  let autoBadgeActive = false;
  const liveNotifications = new Map();
  let notifSeq = 0;
  let interactionSeq = 0;
  let pendingFocusClick = null;

  // A document fragment carries native event state where the engine's
  // EventTarget cannot be constructed.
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

  function forget(notification) {
    liveNotifications.delete(notification._id);
    if (pendingFocusClick && pendingFocusClick.id === notification._id) pendingFocusClick = null;
  }

  function textOf(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function absoluteIcon(icon) {
    if (icon.startsWith('//')) return location.protocol + icon;
    if (icon.startsWith('/')) return location.origin + icon;
    return icon;
  }

  function incrementAutoBadge() {
    if (pageManagedBadge) return;
    autoBadgeActive = true;
    call('increment_dock_badge').catch(ignore);
  }

  // The user is reading the page: a later focus is a switch of application,
  // not a notification click, and the automatic count is done.
  function clearAutoBadge() {
    interactionSeq += 1;
    pendingFocusClick = null;
    if (autoBadgeActive && !pageManagedBadge) {
      autoBadgeActive = false;
      call('clear_dock_badge').catch(ignore);
    }
  }

  // What pages read through the prototype's read-only accessors, as on the
  // engine's own Notification.
  const READ_ONLY = ['title', 'body', 'tag', 'icon', 'dir', 'lang'];
  const readOnlyValues = new WeakMap();

  class LumoNotification extends NotificationBase {
    constructor(title, options) {
      if (arguments.length === 0) throw new TypeError('Not enough arguments');
      super();
      const settings = options && typeof options === 'object' ? options : {};
      readOnlyValues.set(this, {
        title: textOf(title),
        body: textOf(settings.body),
        tag: textOf(settings.tag),
        dir: settings.dir || 'auto',
        lang: textOf(settings.lang),
        icon: absoluteIcon(textOf(settings.icon)),
      });
      this.data = settings.data === undefined ? null : settings.data;
      this.silent = settings.silent === undefined ? false : Boolean(settings.silent);
      this.requireInteraction = settings.requireInteraction === undefined ? false : Boolean(settings.requireInteraction);
      this.timestamp = settings.timestamp === undefined ? Date.now() : settings.timestamp;

      notifSeq += 1;
      const sequence = notifSeq;
      // Letters, digits and "-" only: the native side's id rule.
      const id = `lumo-${sequence}-${Math.random().toString(36).slice(2, 10)}`;
      Object.defineProperty(this, '_id', { value: id, enumerable: false });
      Object.defineProperty(this, '_handlers', { value: {}, enumerable: false });

      if (this.tag) {
        for (const other of Array.from(liveNotifications.values())) {
          if (other.tag === this.tag) other.close();
        }
      }
      liveNotifications.set(id, this);
      while (liveNotifications.size > MAX_TRACKED_NOTIFICATIONS) liveNotifications.values().next().value.close();

      const background = typeof document.hasFocus === 'function' ? !document.hasFocus() : true;
      const createdAt = Date.now();
      const interactionAtCreation = interactionSeq;
      // Replies may arrive out of order: every decision below compares with
      // the live entry, the newest sequence and the interaction count.
      pendingFocusClick = null;

      const params = { id, title: this.title, body: this.body, icon: this.icon, silent: this.silent };
      call('send_notification', { params }).then((outcome) => {
        if (liveNotifications.get(id) !== this) {
          call('close_notification', { id }).catch(warnWithdrawFailure);
          return;
        }
        const unread = interactionSeq === interactionAtCreation;
        if (outcome && outcome.suppressed) {
          forget(this);
          if (unread && !pageManagedBadge) autoBadgeActive = true;
          return;
        }
        if (unread && sequence === notifSeq && background && !(outcome && outcome.nativeClick)) {
          pendingFocusClick = { id, at: createdAt };
        }
        this.dispatchEvent(new Event('show'));
        if (unread) incrementAutoBadge();
      }, () => {
        if (liveNotifications.get(id) !== this) return;
        forget(this);
        this.dispatchEvent(new Event('error'));
      });
    }

    close() {
      if (liveNotifications.get(this._id) !== this) return;
      forget(this);
      call('close_notification', { id: this._id }).catch(warnWithdrawFailure);
      // Later, so a "close" handler that raises a same-tag notification does
      // not run inside a constructor that is still replacing.
      setTimeout(() => this.dispatchEvent(new Event('close')), 0);
    }

    static requestPermission(callback) {
      if (typeof callback === 'function') callback(permVal);
      return Promise.resolve(permVal);
    }
  }

  for (const type of ['click', 'close', 'show', 'error']) {
    Object.defineProperty(LumoNotification.prototype, `on${type}`, {
      get() {
        return this._handlers[type] || null;
      },
      set(handler) {
        const previous = this._handlers[type];
        if (previous) this.removeEventListener(type, previous);
        delete this._handlers[type];
        if (typeof handler === 'function') {
          this._handlers[type] = handler;
          this.addEventListener(type, handler);
        }
      },
      enumerable: true,
      configurable: true,
    });
  }

  for (const name of READ_ONLY) {
    Object.defineProperty(LumoNotification.prototype, name, {
      get() {
        const values = readOnlyValues.get(this);
        if (!values) throw new TypeError(`The Notification.${name} getter can only be used on instances of Notification`);
        return values[name];
      },
      enumerable: true,
      configurable: true,
    });
  }
  Object.defineProperty(LumoNotification.prototype, Symbol.toStringTag, { value: 'Notification', configurable: true });
  Object.defineProperty(LumoNotification, 'name', { value: 'Notification', configurable: true });
  Object.defineProperty(LumoNotification, 'length', { value: 1, configurable: true });

  Object.defineProperty(LumoNotification, 'permission', {
    get: () => permVal,
    set: (value) => {
      permVal = value;
    },
    enumerable: true,
    configurable: true,
  });

  function notificationClick(id) {
    const notification = liveNotifications.get(id);
    if (!notification) return;
    pendingFocusClick = null;
    notification.dispatchEvent(new Event('click'));
  }
