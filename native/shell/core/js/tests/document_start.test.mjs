// The one script a web view runs at document start, as the native builder makes it: the bridge
// set-up, then the page scripts in order, in the top frame only; and the event delivery script.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { KEY, createPage, plain, scripts, settle } from './page.mjs';

const fixture = (name) => fileURLToPath(new URL(`./fixtures/${name}`, import.meta.url));

describe('document-start script', () => {
  it('runs the page scripts in order, each one whole, after the bridge', () => {
    const page = createPage({
      init: [scripts.core, fixture('ends_in_comment.js'), fixture('no_semicolon.js'), fixture('starts_with_paren.js')],
    });
    // The third saw the hook already spent: the core script, right after the bridge, took it.
    assert.deepEqual(plain(page.eval('window.order')), ['first', 'second', 'third', true]);
    assert.equal(typeof page.api.core.invoke, 'function');
  });

  it('runs nothing in a sub-frame', async () => {
    const page = createPage({ topFrame: false, init: [scripts.core, fixture('ends_in_comment.js')] });
    assert.equal(page.eval('typeof __TRELLIS__'), 'undefined');
    assert.equal(page.eval('typeof __TRELLIS_INTERNALS__'), 'undefined');
    assert.equal(page.eval('typeof order'), 'undefined');
    assert.equal(page.posted.length, 0);
  });

  it('hands the page its labels, whatever characters they hold', () => {
    const labels = { window: 'a"b\'c\n</script>\\', webview: '${x}`\u2028' };
    const page = createPage({ labels, init: [scripts.core] });
    assert.equal(page.api.window.getCurrentWindow().label, labels.window);
    assert.equal(page.api.webview.getCurrentWebview().label, labels.webview);
  });

  it('hands the transport out once, without the key, and hides the hook from enumeration', () => {
    const page = createPage({ labels: { window: 'main', webview: 'view-1' } });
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
    const page = createPage({ bridge: false });
    assert.equal(page.eval('window.__TRELLIS_INTERNALS__'), undefined);
    page.run(scripts.core);
    await assert.rejects(page.api.core.invoke('greet'), (e) => e === 'the native bridge is not available in this page');
  });

  it('sends a payload JSON cannot write as null, as the engines always did', async () => {
    const page = createPage({ init: [scripts.core] });
    await page.api.core.invoke('a', page.eval('Symbol("s")'));
    await page.api.core.invoke('b', undefined);
    assert.deepEqual(page.messages, [
      { key: KEY, cmd: 'a', payload: null },
      { key: KEY, cmd: 'b', payload: {} },
    ]);
  });
});

describe('event delivery script', () => {
  it('delivers the event to the handler the page registered', async () => {
    let nextId = 7;
    const page = createPage({ init: [scripts.core], reply: () => ({ ok: nextId++ }) });
    const got = [];
    await page.api.event.listen('ping', (e) => got.push(plain(e)));
    const handler = page.messages[0].payload.handler;
    const payload = { text: '</script>\u2028"\'`${x}', n: [1, null] };
    page.deliverEvent({ event: 'ping', id: 7, handler, payload });
    await settle();
    assert.deepEqual(got, [{ event: 'ping', id: 7, payload }]);
  });

  it('drops the event where the page has no core API', () => {
    const page = createPage();
    assert.doesNotThrow(() => page.deliverEvent({ event: 'ping', id: 1, handler: 1 }));
  });
});
