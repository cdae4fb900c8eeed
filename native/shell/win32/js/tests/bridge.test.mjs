// The engine channel on window.chrome.webview, inside the document-start script the core builds,
// with the real core page script on top and a channel the test controls: calls carry an id,
// replies come back as posted messages, and the key stays out of the page's reach.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { createWindow, documentStartScript, eventDeliveryScript, scripts } from '../../../core/js/tests/page.mjs';

const here = (relative) => fileURLToPath(new URL(relative, import.meta.url));
const channelFile = here('../bridge.js');
const KEY = '0b5e7c1d9a2f4e6083c5d7e9f1a3b5c7';
const PAGE_URL = 'http://trellis.localhost/index.html';

const settle = () => new Promise((resolve) => setImmediate(resolve));

// A page whose engine channel records posted messages (as the JSON the engine would send on)
// and lets the test post messages back, as the native side does. With `core`, the document-start
// script carries the core page script, as every window's does.
function createPage({ channel = true, labels = { window: 'main', webview: 'main' }, core = true } = {}) {
  const listeners = [];
  const posted = [];
  const { context } = createWindow({ baseURI: PAGE_URL });
  if (channel) {
    context.chrome = {
      webview: {
        // Every message names the document that sent it; the record leaves that out.
        postMessage(message) {
          const { document, ...rest } = JSON.parse(JSON.stringify(message));
          if (document !== PAGE_URL) throw new Error(`message without its document's address`);
          posted.push(rest);
        },
        addEventListener(type, listener) {
          if (type === 'message') listeners.push(listener);
        },
      },
    };
  }
  const init = core ? [scripts.core] : [];
  vm.runInContext(documentStartScript({ channel: channelFile, key: KEY, labels, init }), context);
  return {
    context,
    posted,
    // What PostWebMessageAsJson delivers: the parsed JSON as the event's data.
    receive(json) {
      for (const listener of listeners) listener({ data: JSON.parse(json) });
    },
    // What the backend runs to deliver an event.
    deliverEvent(event) {
      vm.runInContext(eventDeliveryScript(event), context);
    },
    eval: (code) => vm.runInContext(code, context),
    get api() {
      return context.__TRELLIS__;
    },
  };
}

describe('windows bridge hook', () => {
  it('hands the transport out once, without the key, and hides from enumeration', () => {
    const page = createPage({ labels: { window: 'main', webview: 'view-1' }, core: false });
    assert.equal(page.eval('Object.keys(window).includes("__TRELLIS_INTERNALS__")'), false);
    const internals = page.eval('window.__TRELLIS_INTERNALS__');
    assert.equal(typeof internals.send, 'function');
    assert.equal(internals.window, 'main');
    assert.equal(internals.webview, 'view-1');
    assert.ok(!JSON.stringify(internals).includes(KEY));
    assert.equal(page.eval('window.__TRELLIS_INTERNALS__'), undefined);
    assert.equal(page.eval('Object.getOwnPropertyDescriptor(window, "__TRELLIS_INTERNALS__").configurable'), false);
  });

  it('sets nothing up where the engine offers no channel', async () => {
    const page = createPage({ channel: false });
    assert.equal(page.eval('window.__TRELLIS_INTERNALS__'), undefined);
    const api = page.api;
    await assert.rejects(api.core.invoke('greet'), (e) => e === 'the native bridge is not available in this page');
  });
});

describe('windows bridge calls', () => {
  it('posts key, command, id and payload, and settles each call by its own id', async () => {
    const page = createPage();
    const api = page.api;
    const first = api.core.invoke('greet', { name: 'Ana' });
    const second = api.core.invoke('plugin:window|title');
    assert.equal(page.posted.length, 2);
    assert.deepEqual(page.posted[0], { key: KEY, cmd: 'greet', id: page.posted[0].id, payload: { name: 'Ana' } });
    assert.notEqual(page.posted[0].id, page.posted[1].id);

    // Out of order, as the native side may answer.
    page.receive(JSON.stringify({ id: page.posted[1].id, err: 'Command plugin:window|title not allowed by ACL' }));
    page.receive(JSON.stringify({ id: page.posted[0].id, ok: 'Hello, Ana!' }));
    assert.equal(await first, 'Hello, Ana!');
    await assert.rejects(second, (e) => e === 'Command plugin:window|title not allowed by ACL');
  });

  it('ignores replies for ids it is not waiting on, and a second reply for the same id', async () => {
    const page = createPage();
    const api = page.api;
    let outcome = 'pending';
    api.core.invoke('greet', {}).then(
      (v) => (outcome = `ok ${v}`),
      (e) => (outcome = `err ${e}`),
    );
    const id = page.posted[0].id;
    page.receive(JSON.stringify({ id: id + 1000, ok: 'not mine' }));
    page.receive('"a plain string"');
    page.receive('null');
    await settle();
    assert.equal(outcome, 'pending');
    page.receive(JSON.stringify({ id, ok: 1 }));
    page.receive(JSON.stringify({ id, err: 'late' }));
    await settle();
    assert.equal(outcome, 'ok 1');
  });

  it('leaves a call pending when no reply comes (a dropped call)', async () => {
    const page = createPage();
    const api = page.api;
    let settled = false;
    api.core.invoke('greet', {}).finally(() => (settled = true));
    await settle();
    assert.equal(settled, false);
  });

  it('sends raw bytes as base64', async () => {
    const page = createPage();
    const api = page.api;
    api.core.invoke('plugin:echo|say', page.eval('new Uint8Array([0, 255, 16])'));
    assert.deepEqual(page.posted[0], { key: KEY, cmd: 'plugin:echo|say', id: page.posted[0].id, bytes: 'AP8Q' });
  });
});

describe('windows bridge events', () => {
  it('delivers an event, run as the backend runs it, to the listener the page registered', async () => {
    const page = createPage();
    const api = page.api;
    const got = [];
    const listening = api.event.listen('ping', (e) => got.push(e.payload));
    const call = page.posted[0];
    assert.equal(call.cmd, 'plugin:event|listen');
    page.receive(JSON.stringify({ id: call.id, ok: 7 }));
    await listening;
    page.deliverEvent({ event: 'ping', id: 7, handler: call.payload.handler, payload: { n: 1 } });
    // The channel carries replies only: a posted message is never an event.
    page.receive(JSON.stringify({ event: { event: 'ping', id: 7, handler: call.payload.handler, payload: { n: 2 } } }));
    assert.deepEqual(JSON.parse(JSON.stringify(got)), [{ n: 1 }]);
  });

  it('drops events while the page has no core API', () => {
    const page = createPage({ core: false });
    assert.doesNotThrow(() => page.deliverEvent({ event: 'ping', id: 1, handler: 1 }));
  });
});
