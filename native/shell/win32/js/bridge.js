// The engine's channel for the bridge set-up (core/js/bridge.js): window.chrome.webview, which has
// no reply. Each call carries an "id", and the native side answers with a posted message
// {id, ok} or {id, err} that this hands to the waiting call; a call it drops (wrong key) stays
// pending.
() => {
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return null;
  // Taken now, before any page script could replace them.
  const postMessage = channel.postMessage.bind(channel);
  const listen = channel.addEventListener.bind(channel);
  const create = Object.create;
  const hasOwn = Object.prototype.hasOwnProperty.call.bind(Object.prototype.hasOwnProperty);

  const waiting = new Map();
  let nextId = 1;

  listen('message', (event) => {
    const data = event.data;
    if (data === null || typeof data !== 'object' || !hasOwn(data, 'id')) return;
    const settle = waiting.get(data.id);
    if (settle === undefined) return;
    waiting.delete(data.id);
    const envelope = create(null);
    if (hasOwn(data, 'ok')) envelope.ok = data.ok;
    else envelope.err = data.err;
    settle(envelope);
  });

  return (message) =>
    new Promise((resolve) => {
      const id = nextId++;
      message.id = id;
      waiting.set(id, resolve);
      try {
        postMessage(message);
      } catch (e) {
        waiting.delete(id);
        throw e;
      }
    });
}
