// The engine's channel for the bridge set-up (core/js/bridge.js): WebKit's script message handler
// "trellis", which has a reply. Each call crosses as JSON text and its reply comes back as JSON
// text: the engine copies a string between processes far more cheaply than it clones an object.
// The engine exposes the handler to every frame, but the bridge runs in the top frame only, so a
// sub-frame can post without ever being able to name the key; the native side drops such
// messages unanswered.
() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.trellis;
  if (!channel) return null;
  // Taken now, before any page script could replace them.
  const postMessage = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  // A reply the native side let go unanswered (its document was replaced) settles with no text;
  // the core script turns that into an error of its own.
  const read = (reply) => (typeof reply === 'string' ? parse(reply) : reply);
  return (message) => postMessage(stringify(message)).then(read);
}
