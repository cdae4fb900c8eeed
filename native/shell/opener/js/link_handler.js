// Hands links meant for a new window (target "_blank", or Ctrl/Shift-click) with a web, mail or
// phone address to the system through the opener, instead of letting the web view open them.
(() => {
  'use strict';
  const api = window.__TRELLIS__;
  // Taken now, before page scripts run, so a page cannot redirect where clicks go.
  const invoke = api && api.core && api.core.invoke;
  if (typeof invoke !== 'function') return;

  const OPENED_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (anchor === undefined || !anchor.href) return;

    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;

    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch {
      return;
    }
    if (!OPENED_SCHEMES.has(url.protocol)) return;

    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
