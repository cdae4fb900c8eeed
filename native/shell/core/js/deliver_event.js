// Hands one event to the page's core API. This file is one function expression; the native side
// delivers an event by running it in the view's top document with the event as a JSON literal,
// the same way on every engine. A page without the core API drops it.
(message) => {
  const api = window.__TRELLIS__;
  const core = api && api.core;
  if (core && typeof core.__deliverEvent === 'function') core.__deliverEvent(message);
}
