// lumoToast(msg, action): the small notice at the bottom right that the
// native side shows by evaluating a call of it. msg is markup. With an
// action, a click on the notice invokes that command.
(function () {
  'use strict';
  const native = window.__LUMO_NATIVE__;
  const STYLE = 'max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);' +
    'line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;right: 28px;' +
    'z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;';

  document.addEventListener('DOMContentLoaded', () => {
    window.lumoToast = function lumoToast(msg, action) {
      const toast = document.createElement('div');
      toast.innerHTML = msg;
      toast.style.cssText = STYLE;
      if (action) {
        toast.style.cursor = 'pointer';
        toast.addEventListener('click', () => {
          if (native) native.core.invoke(action).catch(() => {});
        });
      }
      document.body.appendChild(toast);
      setTimeout(() => {
        toast.style.transition = 'transform 0.5s ease-in, opacity 0.5s ease-in';
        toast.style.opacity = '0';
        setTimeout(() => toast.remove(), 500);
      }, action ? 6000 : 3000);
    };
  });
})();
