// Bridge set-up for one top-level document, run before any other script of the page. The
// invocation key lives only in this closure. The engine has no reply channel: each call carries
// an "id", and the native side answers with a posted message {id, ok} or {id, err} that this
// script hands to the waiting call. Events arrive as posted messages {event} and go to the core
// page script. The native side fills in the three JSON string literals below when it builds the
// script, and runs it (like every page script) in the top frame only.
(() => {
  'use strict';
  const key = '@INVOCATION_KEY@';
  const labels = { window: '@WINDOW_LABEL@', webview: '@WEBVIEW_LABEL@' };
  // The address of the document this closure belongs to, read before any page script runs. The
  // native side judges a call by the address the engine reports for the view, and refuses it when
  // that names another origin: the document that sent it has been replaced since.
  const documentUrl = String(window.location.href);

  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  // Taken now, before any page script could replace them.
  const postMessage = channel.postMessage.bind(channel);
  const listen = channel.addEventListener.bind(channel);
  const create = Object.create;
  const hasOwn = Object.prototype.hasOwnProperty.call.bind(Object.prototype.hasOwnProperty);

  const waiting = new Map();
  let nextId = 1;

  listen('message', (event) => {
    const data = event.data;
    if (data === null || typeof data !== 'object') return;
    if (hasOwn(data, 'id')) {
      const settle = waiting.get(data.id);
      if (settle === undefined) return;
      waiting.delete(data.id);
      const envelope = create(null);
      if (hasOwn(data, 'ok')) envelope.ok = data.ok;
      else envelope.err = data.err;
      settle(envelope);
      return;
    }
    if (hasOwn(data, 'event')) {
      const api = window.__TRELLIS__;
      const core = api && api.core;
      if (core && typeof core.__deliverEvent === 'function') core.__deliverEvent(data.event);
    }
  });

  // body: { payload } or { bytes }. Resolves with the reply envelope { ok } or { err }; a call
  // the native side drops (wrong key) stays pending. The message has no prototype, so no
  // page-defined toJSON or accessor ever sees the key.
  const send = (cmd, body) =>
    new Promise((resolve) => {
      const id = nextId++;
      const message = create(null);
      message.key = key;
      message.cmd = cmd;
      message.document = documentUrl;
      message.id = id;
      if ('bytes' in body) message.bytes = body.bytes;
      else message.payload = body.payload === undefined ? null : body.payload;
      waiting.set(id, resolve);
      try {
        postMessage(message);
      } catch (e) {
        waiting.delete(id);
        throw e;
      }
    });

  // One-shot hook for the core page script, which reads it right after this script.
  let internals = Object.freeze({ send, window: labels.window, webview: labels.webview });
  Object.defineProperty(window, '__TRELLIS_INTERNALS__', {
    get() {
      const handed = internals;
      internals = undefined;
      return handed;
    },
    enumerable: false,
    configurable: false,
  });
})();
