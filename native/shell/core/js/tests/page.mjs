// A minimal page for running the real page scripts under node:vm: a window (the context's global
// object, its own top), a document with a base URI, click listeners, anchors, and the one
// document-start script exactly as the native builder makes it (page-script-tool prints it)
// around an engine channel that the test controls.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = (relative) => fileURLToPath(new URL(relative, import.meta.url));

export const scripts = {
  core: here('../core.js'),
  opener: here('../../../opener/js/opener.js'),
  linkHandler: here('../../../opener/js/link_handler.js'),
};

// An engine with a reply channel, reached through window.__testChannel__.
export const TEST_CHANNEL = here('./fixtures/test_channel.js');

export const KEY = '5f0c2a7e91d84b3c6a1e0f2d4b8c9e17';

const tool = process.env.TRELLIS_PAGE_SCRIPT_TOOL;
const built = new Map();
// The native builder's output for these arguments (see page_script_tool.cpp).
export function nativeScript(...args) {
  if (!tool) throw new Error('TRELLIS_PAGE_SCRIPT_TOOL names no page-script-tool (ctest sets it)');
  const cacheKey = JSON.stringify(args);
  if (!built.has(cacheKey)) built.set(cacheKey, execFileSync(tool, args, { encoding: 'utf8' }));
  return built.get(cacheKey);
}

// The document-start script for one web view: the bridge set-up around `channel`, then `init`
// (files) in order.
export const documentStartScript = ({ channel = TEST_CHANNEL, key = KEY, labels, init = [] }) =>
  nativeScript('start', channel, key, labels.window, labels.webview, ...init);

// What a backend runs in the page to deliver `event`.
export const eventDeliveryScript = (event) => nativeScript('event', JSON.stringify(event));

// What a reply function returns for a call the native side lets go unanswered: the engine then
// settles the page's promise with no value at all.
export const LET_GO = Symbol('let go unanswered');

// Values made in the page's realm have their own prototypes; compare them as JSON.
export const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// Lets every pending promise job and timer-free continuation run.
export const settle = () => new Promise((resolve) => setImmediate(resolve));

// A window with no document-start script yet; `topFrame: false` makes it a sub-frame's.
export function createWindow({ baseURI = 'trellis://localhost/index.html', topFrame = true } = {}) {
  const listeners = [];
  const timers = [];
  const context = vm.createContext({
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
  vm.runInContext(
    `
    globalThis.window = globalThis;
    globalThis.top = ${topFrame ? 'globalThis' : '{}'};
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
  `,
    context,
  );
  return { context, listeners, timers };
}

export function createPage({
  bridge = true,
  labels = { window: 'main', webview: 'main' },
  baseURI = 'trellis://localhost/index.html',
  topFrame = true,
  reply = () => ({ ok: null }),
  init = [],
} = {}) {
  const posted = [];
  const { context, listeners, timers } = createWindow({ baseURI, topFrame });
  const page = {
    posted,
    listeners,
    timers,
    reply,
    context,
    run(file) {
      return vm.runInContext(readFileSync(file, 'utf8'), page.context, { filename: file });
    },
    eval(source) {
      return vm.runInContext(source, page.context);
    },
    // Delivers an event the way the backends do.
    deliverEvent(event) {
      vm.runInContext(eventDeliveryScript(event), page.context);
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

  if (bridge) {
    // The engine's channel. Each call arrives as JSON text, and the native side answers with the
    // envelope as JSON text.
    context.__testChannel__ = {
      post(text) {
        if (typeof text !== 'string') throw new Error(`a message that is not JSON text: ${text}`);
        posted.push(text);
        return Promise.resolve(page.reply(JSON.parse(text))).then((envelope) =>
          envelope === LET_GO ? undefined : JSON.stringify(envelope),
        );
      },
    };
  }
  vm.runInContext(documentStartScript({ labels, init }), context, { filename: 'document-start.js' });
  return page;
}

// The standard page: bridge, core API, opener API and link handler, in document-start order.
export function createFullPage(options) {
  return createPage({ ...options, init: [scripts.core, scripts.opener, scripts.linkHandler] });
}
