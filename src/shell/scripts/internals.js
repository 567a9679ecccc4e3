// The shell's internal script, first in every top document: the page's way
// to the native side (`__SHELL_INTERNALS__.invoke`) and the window's label.
// Its values: `channelName`, the message handler calls go to; `familyKey`,
// the secret every call carries; `initialLabel`, the label of the window the
// script was made for.
//
// The document token is made here at document start; knowing it (page code
// may ask for it) gives nothing without the key. The caller's address is the
// top frame's own location, which pages cannot forge, so the origin checked
// is that of the document that made the call.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[channelName];
  if (!channel || Object.prototype.hasOwnProperty.call(window, '__SHELL_INTERNALS__')) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var toText = String;
  var parse = JSON.parse;
  var location = window.location;
  var slice = Array.prototype.slice;
    var label = initialLabel;
  var token = '';
  var random = new Uint8Array(16);
  window.crypto.getRandomValues(random);
  for (var i = 0; i < random.length; i++) token += (random[i] + 256).toString(16).slice(1);
  function decode(reply) {
    if (typeof reply !== 'string' || reply.length === 0) throw 'invalid reply from the native side';
    if (reply.charAt(0) === 'R') return parse(reply.slice(1));
    throw reply.slice(1);
  }
  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  }
  // `options` takes no option yet; it stays for the signature (and length)
  // that pages see.
  // eslint-disable-next-line no-unused-vars
  function invoke(command, args, options) {
    var message;
    try {
      var bytes = bytesOf(args);
      var body = bytes ? stringify(slice.call(bytes)) : (args === undefined ? undefined : stringify(args));
      message = familyKey + token + (bytes ? 'b' : 'j') + location.href + '\n' +
                stringify(toText(command)) + '\n' + (body === undefined ? '{}' : body);
    } catch (error) {
      return Promise.reject(toText(error));
    }
    return post(message).then(decode);
  }
  function identify(windowLabel) {
    if (typeof windowLabel === 'string') label = windowLabel;
    return token;
  }
  var currentWindow = Object.freeze(Object.defineProperty({}, 'label', {
    get: function () { return label; }, enumerable: true
  }));
  var internals = Object.freeze({ invoke: invoke, metadata: Object.freeze({ currentWindow: currentWindow }) });
  Object.defineProperty(window, '__SHELL_WHO__', { value: identify });
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: internals });
})();
