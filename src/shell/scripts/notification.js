// The page's Notification: shown through the notification plugin's
// commands. `initialPermission` is the plugin's answer, known when the
// script is made.
(function () {
  'use strict';
  function invoke(command, args) {
    var internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') {
      return Promise.reject(new Error('The native bridge is not available'));
    }
    try {
      return Promise.resolve(internals.invoke(command, args || {}));
    } catch (error) {
      return Promise.reject(error);
    }
  }
  // The plugin's answer, known when the script is made: asking for it at
  // every load would cost each page a round trip to the native side.
  var permission = initialPermission;
  function permissionFrom(answer) {
    // "prompt" and "prompt-with-rationale" mean nobody has decided yet.
    return answer === 'granted' || answer === 'denied' ? answer : 'default';
  }
  class Notification extends EventTarget {
    constructor(title, options) {
      super();
      var sent = Object.assign({}, options, { title: String(title) });
      this.title = sent.title;
      this.body = typeof sent.body === 'string' ? sent.body : '';
      this.icon = typeof sent.icon === 'string' ? sent.icon : '';
      this.tag = typeof sent.tag === 'string' ? sent.tag : '';
      this.data = sent.data === undefined ? null : sent.data;
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      invoke('plugin:notification|notify', { options: sent }).catch(function (error) {
        console.error('Failed to show notification:', error);
      });
    }
    close() {}
    static get permission() {
      return permission;
    }
    static set permission(value) {
      throw new Error('Readonly property');
    }
    static requestPermission(callback) {
      return invoke('plugin:notification|request_permission').then(
        function (answer) {
          permission = permissionFrom(answer);
          if (typeof callback === 'function') callback(permission);
          return permission;
        },
        function () {
          if (typeof callback === 'function') callback(permission);
          return permission;
        });
    }
  }
  window.Notification = Notification;
})();
