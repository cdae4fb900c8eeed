// The engine channel on window.chrome.webview, inside the document-start script the core builds,
// with the real core page script on top and a channel the test controls: calls carry an id, and
// replies come back as posted messages. What the document-start script does with any channel
// (the one-shot hook, the labels, event delivery) is tested with the core.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { createWindow, documentStartScript, eventDeliveryScript, scripts } from '../../../core/js/tests/page.mjs';

const here = (relative) => fileURLToPath(new URL(relative, import.meta.url));
const channelFile = here('../bridge.js');
const KEY = '0b5e7c1d9a2f4e6083c5d7e9f1a3b5c7';
const PAGE_URL = 'http://trellis.localhost/index.html';
const labels = { window: 'main', webview: 'main' };

const settle = () => new Promise((resolve) => setImmediate(resolve));

// A page whose engine channel records posted messages (as the JSON the engine would send on)
// and lets the test post messages back, as the native side does.
function createPage({ channel = true } = {}) {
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
  vm.runInContext(documentStartScript({ channel: channelFile, key: KEY, labels, init: [scripts.core] }), context);
  return {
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

describe('windows engine channel', () => {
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

  it('takes no posted message for an event: events come as the delivery script only', async () => {
    const page = createPage();
    const api = page.api;
    const got = [];
    const listening = api.event.listen('ping', (e) => got.push(e.payload));
    const call = page.posted[0];
    assert.equal(call.cmd, 'plugin:event|listen');
    page.receive(JSON.stringify({ id: call.id, ok: 7 }));
    await listening;
    page.deliverEvent({ event: 'ping', id: 7, handler: call.payload.handler, payload: { n: 1 } });
    page.receive(JSON.stringify({ event: { event: 'ping', id: 7, handler: call.payload.handler, payload: { n: 2 } } }));
    assert.deepEqual(JSON.parse(JSON.stringify(got)), [{ n: 1 }]);
  });

  it('keeps posting through the channel it found, whatever the page puts there later', () => {
    const page = createPage();
    page.eval('window.stolen = []; window.chrome.webview.postMessage = (m) => window.stolen.push(m);');
    page.api.core.invoke('greet', {});
    assert.equal(page.eval('window.stolen.length'), 0);
    assert.equal(page.posted.length, 1);
    assert.equal(page.posted[0].key, KEY);
  });

  it('sets nothing up where the engine offers no channel', async () => {
    const page = createPage({ channel: false });
    assert.equal(page.eval('window.__TRELLIS_INTERNALS__'), undefined);
    await assert.rejects(page.api.core.invoke('greet'), (e) => e === 'the native bridge is not available in this page');
  });
});
