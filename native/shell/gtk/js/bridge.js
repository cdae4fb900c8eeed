// Bridge set-up for one top-level document, run before any other script of the page. The
// invocation key lives only in this closure. The engine exposes its message channel to every
// frame, but this script runs in the top frame only, so a sub-frame can post to the channel
// without ever being able to name the key, and the native side drops such messages unanswered.
// The native side fills in the three JSON string literals below when it builds the script.
(() => {
  'use strict';
  const key = '@INVOCATION_KEY@';
  const labels = { window: '@WINDOW_LABEL@', webview: '@WEBVIEW_LABEL@' };
  // The address of the document this closure belongs to, read before any page script runs. The
  // native side judges a call by the address the engine reports for the view, and refuses it when
  // that names another origin: the document that sent it has been replaced since.
  const documentUrl = String(window.location.href);

  const channel = window.webkit.messageHandlers.trellis;
  // Taken now, before any page script could replace them.
  const postMessage = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;

  // Each call crosses as JSON text and its reply comes back as JSON text: the engine copies a
  // string between processes far more cheaply than it clones an object. The key enters the
  // text as a primitive string, so no page-defined toJSON or accessor ever sees it.
  const head = '{"key":' + stringify(key) + ',"document":' + stringify(documentUrl) + ',"cmd":';

  // A reply the native side let go unanswered (its document was replaced) settles with no text;
  // the core script turns that into an error of its own.
  const read = (reply) => (typeof reply === 'string' ? parse(reply) : reply);

  // body: { payload } or { bytes }. Resolves with the reply envelope { ok } or { err }; throws
  // when the payload cannot be written as JSON (a BigInt, a cycle).
  const send = (cmd, body) => {
    const rest =
      'bytes' in body
        ? ',"bytes":' + stringify(body.bytes)
        : ',"payload":' + (stringify(body.payload) ?? 'null');
    return postMessage(head + stringify(cmd) + rest + '}').then(read);
  };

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
