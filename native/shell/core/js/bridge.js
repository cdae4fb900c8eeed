// Bridge set-up for one top-level document, run before any other script of the page: the first
// part of the one script a web view runs at document start. This file is one function
// expression; the native side calls it with the engine's channel (a backend's js/bridge.js, also
// one function expression), this run's invocation key and the view's labels, as JSON string
// literals. The key lives only in this closure and the channel's post.
//
// The engine's channel, once called, returns null when the page has no channel to the native
// side, else post(message): it sends one call and returns a promise of the reply envelope
// ({ok} or {err}), of nothing for a call the native side let go unanswered, or one that never
// settles for a call it dropped. `message` has no prototype, so no page-defined toJSON or
// accessor ever sees the key; a post throws when its payload cannot be written as JSON.
(engineChannel, key, windowLabel, webviewLabel) => {
  'use strict';
  // The address of the document this closure belongs to, read before any page script runs. The
  // native side judges a call by the address the engine reports for the view, and refuses it when
  // that names another origin: the document that sent it has been replaced since.
  const documentUrl = String(window.location.href);

  // Taken now, before any page script could replace it.
  const create = Object.create;
  const post = engineChannel();
  if (typeof post !== 'function') return;

  // body: { payload } or { bytes }. Resolves with the reply envelope.
  const send = (cmd, body) => {
    const message = create(null);
    message.key = key;
    message.cmd = cmd;
    message.document = documentUrl;
    if ('bytes' in body) {
      message.bytes = body.bytes;
    } else {
      // What JSON would write as nothing at all is sent as null.
      const payload = body.payload;
      const unwritable = payload === undefined || typeof payload === 'function' || typeof payload === 'symbol';
      message.payload = unwritable ? null : payload;
    }
    return post(message);
  };

  // One-shot hook for the core page script, which reads it right after this part.
  let internals = Object.freeze({ send, window: windowLabel, webview: webviewLabel });
  Object.defineProperty(window, '__TRELLIS_INTERNALS__', {
    get() {
      const handed = internals;
      internals = undefined;
      return handed;
    },
    enumerable: false,
    configurable: false,
  });
}
