// The engine channel on WebKit's script message handler, inside the document-start script the
// core builds, with the real core page script on top and a handler the test controls.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

import { KEY, createWindow, documentStartScript, scripts } from '../../../core/js/tests/page.mjs';

const channelFile = fileURLToPath(new URL('../bridge.js', import.meta.url));
const labels = { window: 'main', webview: 'main' };

// `reply(text)` answers each posted message as the engine's reply would (a string, or nothing).
function createPage({ handler = true, reply = () => '{"ok":null}' } = {}) {
  const { context } = createWindow();
  const posted = [];
  if (handler) {
    context.webkit = {
      messageHandlers: {
        trellis: {
          postMessage(message) {
            posted.push(message);
            return Promise.resolve(reply(message));
          },
        },
      },
    };
  }
  vm.runInContext(documentStartScript({ channel: channelFile, labels, init: [scripts.core] }), context);
  return { posted, api: context.__TRELLIS__, eval: (code) => vm.runInContext(code, context) };
}

describe('webkit engine channel', () => {
  it('posts each call as JSON text and reads the reply from JSON text', async () => {
    const page = createPage({ reply: () => '{"ok":"Hello, Ana!"}' });
    assert.equal(await page.api.core.invoke('greet', { name: 'Ana' }), 'Hello, Ana!');
    assert.equal(page.posted.length, 1);
    assert.equal(typeof page.posted[0], 'string');
    const { document, ...call } = JSON.parse(page.posted[0]);
    assert.equal(document, 'trellis://localhost/index.html');
    assert.deepEqual(call, { key: KEY, cmd: 'greet', payload: { name: 'Ana' } });
  });

  it('turns a reply let go unanswered into an error', async () => {
    const page = createPage({ reply: () => undefined });
    await assert.rejects(page.api.core.invoke('greet'), (e) => e === 'invalid reply from the native side');
  });

  it('keeps posting through the handler it found, whatever the page puts there later', async () => {
    const page = createPage();
    page.eval('window.stolen = []; window.webkit.messageHandlers.trellis.postMessage = (m) => window.stolen.push(m);');
    await page.api.core.invoke('greet');
    assert.equal(page.eval('window.stolen.length'), 0);
    assert.equal(page.posted.length, 1);
    assert.equal(JSON.parse(page.posted[0]).key, KEY);
  });

  it('sets nothing up where the page has no handler', async () => {
    const page = createPage({ handler: false });
    await assert.rejects(page.api.core.invoke('greet'), (e) => e === 'the native bridge is not available in this page');
  });
});
