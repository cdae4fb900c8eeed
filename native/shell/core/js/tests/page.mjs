// A minimal page for running the real page scripts under node:vm: a window (the context's global
// object), a document with a base URI, click listeners, anchors, and the Linux backend's real
// bridge set-up script posting to an engine channel that the test controls.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = (relative) => fileURLToPath(new URL(relative, import.meta.url));

export const scripts = {
  bridge: here('../../../gtk/js/bridge.js'),
  core: here('../core.js'),
  opener: here('../../../opener/js/opener.js'),
  linkHandler: here('../../../opener/js/link_handler.js'),
};

export const KEY = '5f0c2a7e91d84b3c6a1e0f2d4b8c9e17';

// What a reply function returns for a call the native side lets go unanswered: the engine then
// settles the page's promise with no value at all.
export const LET_GO = Symbol('let go unanswered');

// Values made in the page's realm have their own prototypes; compare them as JSON.
export const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// Lets every pending promise job and timer-free continuation run.
export const settle = () => new Promise((resolve) => setImmediate(resolve));

export function createPage({
  bridge = true,
  labels = { window: 'main', webview: 'main' },
  baseURI = 'trellis://localhost/index.html',
  reply = () => ({ ok: null }),
} = {}) {
  const posted = [];
  const listeners = [];
  const timers = [];
  const page = {
    posted,
    listeners,
    timers,
    reply,
    context: null,
    run(file) {
      return vm.runInContext(readFileSync(file, 'utf8'), page.context, { filename: file });
    },
    eval(source) {
      return vm.runInContext(source, page.context);
    },
    get api() {
      return page.context.__TRELLIS__;
    },
    // Messages as the native side would receive them, less the sending document's address, which
    // every message must carry.
    get messages() {
      return posted.map((text) => {
        const { document, ...message } = JSON.parse(text);
        if (document !== baseURI) throw new Error(`message without its document's address: ${text}`);
        return message;
      });
    },
  };

  page.context = vm.createContext({
    URL,
    crypto,
    btoa,
    atob,
    console,
    // Timers are recorded, not run: the scripts use them only to rethrow handler errors.
    setTimeout: (fn) => timers.push(fn),
    document: { baseURI },
    location: { href: baseURI },
    addEventListener: (type, listener, options) =>
      listeners.push({ type, listener, capture: options === true || Boolean(options?.capture) }),
  });
  page.eval(`
    globalThis.window = globalThis;
    class HTMLElement {
      constructor(tag) { this.tagName = tag; }
    }
    class HTMLAnchorElement extends HTMLElement {
      constructor({ href, target = '' } = {}) {
        super('A');
        // Like the DOM: the resolved address, or "" without an href attribute.
        this.href = href === undefined ? '' : new URL(href, document.baseURI).href;
        this.target = target;
      }
    }
    class ShadowRoot {}
    Object.assign(globalThis, { HTMLElement, HTMLAnchorElement, ShadowRoot });
  `);

  if (bridge) {
    // The engine's channel. The bridge posts each call as JSON text, and the native side answers
    // with the envelope as JSON text.
    page.context.webkit = {
      messageHandlers: {
        trellis: {
          postMessage(text) {
            if (typeof text !== 'string') throw new Error(`a message that is not JSON text: ${text}`);
            posted.push(text);
            return Promise.resolve(page.reply(JSON.parse(text))).then((envelope) =>
              envelope === LET_GO ? undefined : JSON.stringify(envelope),
            );
          },
        },
      },
    };
    // Filled in the way the native side fills it: JSON string literals.
    const source = readFileSync(scripts.bridge, 'utf8')
      .replace("'@INVOCATION_KEY@'", JSON.stringify(KEY))
      .replace("'@WINDOW_LABEL@'", JSON.stringify(labels.window))
      .replace("'@WEBVIEW_LABEL@'", JSON.stringify(labels.webview));
    vm.runInContext(source, page.context, { filename: scripts.bridge });
  }
  return page;
}

// The standard page: bridge, core API, opener API and link handler, in document-start order.
export function createFullPage(options) {
  const page = createPage(options);
  page.run(scripts.core);
  page.run(scripts.opener);
  page.run(scripts.linkHandler);
  return page;
}
