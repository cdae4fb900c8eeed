// Test double of a backend's bridge set-up script. It keeps the hook contract core.js relies on:
// a non-enumerable, non-configurable accessor that hands out { send, window, webview } once.
// The real scripts post to the engine's channel; this one posts to a function of the test.
((post, key, labels) => {
  'use strict';
  const send = (cmd, body) =>
    post(
      JSON.stringify(
        'bytes' in body ? { key, cmd, bytes: body.bytes } : { key, cmd, payload: body.payload },
      ),
    );
  let internals = Object.freeze({ send, ...labels });
  Object.defineProperty(window, '__TRELLIS_INTERNALS__', {
    get() {
      const handed = internals;
      internals = undefined;
      return handed;
    },
    enumerable: false,
    configurable: false,
  });
});
