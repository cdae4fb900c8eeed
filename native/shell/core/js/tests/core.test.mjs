import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { KEY, LET_GO, createPage, plain, scripts, settle } from './page.mjs';

function corePage(options) {
  return createPage({ ...options, init: [scripts.core] });
}

// Resolves to { value } or { error } so both outcomes can be checked alike.
const outcome = (promise) =>
  promise.then(
    (value) => ({ value: plain(value) }),
    (error) => ({ error, type: typeof error }),
  );

describe('core.invoke', () => {
  it('sends key, command and arguments and resolves with the reply', async () => {
    const page = corePage({ reply: (m) => ({ ok: { echoed: m.payload } }) });
    const result = await outcome(page.api.core.invoke('greet', { name: 'Ana' }));
    assert.deepEqual(result, { value: { echoed: { name: 'Ana' } } });
    assert.deepEqual(page.messages, [{ key: KEY, cmd: 'greet', payload: { name: 'Ana' } }]);
  });

  it('sends an empty object when no arguments are given', async () => {
    const page = corePage();
    await page.api.core.invoke('plugin:app|name');
    assert.deepEqual(page.messages[0].payload, {});
  });

  it('sends typed arrays and buffers as base64 bytes', async () => {
    const page = corePage();
    const bytes = page.eval('new Uint8Array([0, 1, 254, 255]).subarray(1)');
    await page.api.core.invoke('plugin:image|from_bytes', bytes);
    await page.api.core.invoke('plugin:image|from_bytes', page.eval('new Uint8Array([7]).buffer'));
    assert.deepEqual(page.messages, [
      { key: KEY, cmd: 'plugin:image|from_bytes', bytes: 'Af7/' },
      { key: KEY, cmd: 'plugin:image|from_bytes', bytes: 'Bw==' },
    ]);
  });

  const failures = [
    ['an error string', () => ({ err: 'Command x not allowed by ACL' }), 'Command x not allowed by ACL'],
    ['a non-string error value', () => ({ err: { code: 3 } }), '{"code":3}'],
    ['a reply that is no envelope', () => ({ neither: 1 }), 'invalid reply from the native side'],
    ['a null reply', () => null, 'invalid reply from the native side'],
    ['a call let go unanswered', () => LET_GO, 'invalid reply from the native side'],
    ['a transport that rejects with an Error', () => Promise.reject(new Error('gone')), 'gone'],
    ['a transport that throws', () => { throw new TypeError('cyclic'); }, 'cyclic'],
  ];
  for (const [name, reply, text] of failures) {
    it(`rejects with a string for ${name}`, async () => {
      const page = corePage({ reply });
      assert.deepEqual(await outcome(page.api.core.invoke('plugin:window|title')), {
        error: text,
        type: 'string',
      });
    });
  }

  it('rejects bad command names without posting', async () => {
    const page = corePage();
    for (const cmd of ['', undefined, 42]) {
      assert.deepEqual(await outcome(page.api.core.invoke(cmd)), {
        error: 'command name must be a non-empty string',
        type: 'string',
      });
    }
    assert.equal(page.posted.length, 0);
  });

  it('rejects with a string when the page has no bridge', async () => {
    const page = corePage({ bridge: false });
    assert.deepEqual(await outcome(page.api.core.invoke('greet')), {
      error: 'the native bridge is not available in this page',
      type: 'string',
    });
  });
});

describe('bridge hook', () => {
  it('leaves nothing on the page that reaches the invocation key', () => {
    const page = corePage();
    assert.equal(page.eval('window.__TRELLIS_INTERNALS__'), undefined);
    assert.equal(page.eval('Object.keys(window).includes("__TRELLIS_INTERNALS__")'), false);

    // Every value reachable through own properties (enumerable or not) of the window.
    const seen = new Set();
    const stack = [page.context];
    const strings = [];
    while (stack.length > 0) {
      const value = stack.pop();
      if (seen.has(value)) continue;
      seen.add(value);
      for (const key of Reflect.ownKeys(value)) {
        const descriptor = Reflect.getOwnPropertyDescriptor(value, key);
        let got;
        try {
          got = descriptor.get?.call(value);
        } catch {
          // Accessors such as Function.prototype.caller throw; they hold nothing of ours.
        }
        for (const v of [descriptor.value, got]) {
          if (typeof v === 'string') strings.push(v);
          else if (v !== null && (typeof v === 'object' || typeof v === 'function')) stack.push(v);
        }
      }
      const proto = Object.getPrototypeOf(value);
      if (proto !== null) stack.push(proto);
    }
    assert.ok(seen.size > 100, 'the walk reached the API objects');
    assert.equal(strings.filter((s) => s.includes(KEY)).length, 0);
  });

  it('still posts with the key after the hook is spent', async () => {
    const page = corePage();
    page.eval('window.__TRELLIS_INTERNALS__');
    await page.api.core.invoke('greet');
    assert.equal(page.messages[0].key, KEY);
  });

  it('writes each call as JSON text that page code cannot bend', async () => {
    const page = corePage({ reply: (m) => ({ ok: m.cmd }) });
    // Everything page code gets to see while the message is written: the payload's own toJSON
    // and an accessor on every object's prototype.
    page.eval(`
      globalThis.seen = [];
      Object.defineProperty(Object.prototype, 'toJSON', {
        get() { seen.push(Object.values(this).map(String).join()); return undefined; },
        configurable: true,
      });
    `);
    const forged = 'greet","key":"0","cmd":"plugin:opener|open_path';
    const payload = page.eval('({ toJSON(name) { seen.push(String(name), String(this)); return [1]; } })');
    assert.equal(await page.api.core.invoke(forged, payload), forged);
    await page.api.core.invoke('plugin:app|name', page.eval('() => 1'));
    assert.deepEqual(page.messages, [
      { key: KEY, cmd: forged, payload: [1] },
      { key: KEY, cmd: 'plugin:app|name', payload: null },
    ]);
    assert.ok(page.eval('seen').length > 0, 'page code ran while the message was written');
    assert.equal(page.eval('seen').filter((s) => s.includes(KEY)).length, 0);
  });

  const unwritable = [
    ['a BigInt', '({ n: 1n })', /BigInt/],
    ['a cycle', '(() => { const o = {}; o.self = o; return o; })()', /cyclic|circular/i],
  ];
  for (const [name, payload, error] of unwritable) {
    it(`rejects a payload holding ${name} without posting`, async () => {
      const page = corePage();
      const result = await outcome(page.api.core.invoke('greet', page.eval(payload)));
      assert.equal(result.type, 'string');
      assert.match(result.error, error);
      assert.equal(page.posted.length, 0);
    });
  }

  it('keeps the first API when the script runs again', () => {
    const page = corePage();
    const first = page.api;
    page.run(scripts.core);
    assert.equal(page.api, first);
  });

  it('defines a read-only global with the twelve modules', () => {
    const page = corePage();
    assert.deepEqual(Object.keys(page.api), [
      'app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview',
      'webviewWindow', 'window',
    ]);
    assert.throws(() => page.eval('"use strict"; window.__TRELLIS__ = {}'), /read only|read-only/);
    assert.throws(() => page.eval('"use strict"; window.__TRELLIS__.core = {}'), /read only|read-only/);
    assert.throws(() => page.eval('"use strict"; window.__TRELLIS__.core.invoke = null'), /read only|read-only/);
  });
});

describe('mocks', () => {
  it('routes calls to the mock and back to the bridge after clearMocks', async () => {
    const page = corePage({ reply: () => ({ ok: 'native' }) });
    const { core, mocks } = page.api;
    const calls = [];
    mocks.mockIPC((cmd, args) => {
      calls.push([cmd, plain(args)]);
      if (cmd === 'fail') throw new Error('mocked failure');
      if (cmd === 'reject') return Promise.reject('mocked text');
      return Promise.resolve(`mocked ${cmd}`);
    });
    assert.deepEqual(await outcome(core.invoke('greet', { name: 'x' })), { value: 'mocked greet' });
    assert.deepEqual(await outcome(core.invoke('fail')), { error: 'mocked failure', type: 'string' });
    assert.deepEqual(await outcome(core.invoke('reject')), { error: 'mocked text', type: 'string' });
    assert.equal(page.posted.length, 0);
    assert.deepEqual(calls, [['greet', { name: 'x' }], ['fail', {}], ['reject', {}]]);

    mocks.clearMocks();
    assert.deepEqual(await outcome(core.invoke('greet')), { value: 'native' });
    assert.equal(page.posted.length, 1);
  });
});

describe('events', () => {
  // A native side that answers listen with increasing ids and records everything.
  function eventPage() {
    let nextId = 41;
    const page = corePage({
      reply: (m) => {
        if (m.cmd === 'plugin:event|listen' || m.cmd === 'plugin:app|register_listener') {
          if (m.payload.event === 'refused') return { err: 'invalid event name' };
          return { ok: nextId++ };
        }
        return { ok: null };
      },
    });
    page.deliver = (message) => page.api.core.__deliverEvent(message);
    return page;
  }

  it('delivers events to the listening handler until unlisten', async () => {
    const page = eventPage();
    const received = [];
    const unlisten = await page.api.event.listen('progress', (e) => received.push(plain(e)));
    const [listenMessage] = page.messages;
    assert.equal(listenMessage.cmd, 'plugin:event|listen');
    assert.equal(listenMessage.payload.event, 'progress');
    const handler = listenMessage.payload.handler;
    assert.equal(typeof handler, 'number');

    page.deliver({ event: 'progress', id: 41, handler, payload: { done: 1 } });
    page.deliver({ event: 'progress', id: 41, handler: handler + 100, payload: 'not ours' });
    assert.deepEqual(received, [{ event: 'progress', id: 41, payload: { done: 1 } }]);

    await unlisten();
    await unlisten();
    page.deliver({ event: 'progress', id: 41, handler, payload: { done: 2 } });
    assert.equal(received.length, 1);
    assert.deepEqual(
      page.messages.filter((m) => m.cmd === 'plugin:event|unlisten').map((m) => m.payload),
      [{ event: 'progress', id: 41 }],
    );
  });

  it('delivers an event that arrives before listen has answered', async () => {
    const page = eventPage();
    const received = [];
    const pending = page.api.event.listen('early', (e) => received.push(e.payload));
    const handler = page.messages[0].payload.handler;
    page.deliver({ event: 'early', id: 41, handler, payload: 'first' });
    await pending;
    assert.deepEqual(received, ['first']);
  });

  it('forgets the handler when listen is refused', async () => {
    const page = eventPage();
    const received = [];
    const result = await outcome(page.api.event.listen('refused', () => received.push(1)));
    assert.deepEqual(result, { error: 'invalid event name', type: 'string' });
    page.deliver({ event: 'refused', id: 1, handler: page.messages[0].payload.handler });
    assert.deepEqual(received, []);
  });

  it('once handles one event and unlistens', async () => {
    const page = eventPage();
    const received = [];
    await page.api.event.once('tick', (e) => received.push(e.payload));
    const handler = page.messages[0].payload.handler;
    page.deliver({ event: 'tick', id: 41, handler, payload: 1 });
    page.deliver({ event: 'tick', id: 41, handler, payload: 2 });
    await settle();
    assert.deepEqual(received, [1]);
    assert.deepEqual(page.messages.at(-1), {
      key: KEY,
      cmd: 'plugin:event|unlisten',
      payload: { event: 'tick', id: 41 },
    });
  });

  it('keeps delivering after a handler throws and rethrows its error later', async () => {
    const page = eventPage();
    const received = [];
    await page.api.event.listen('a', () => {
      throw new Error('handler bug');
    });
    await page.api.event.listen('a', (e) => received.push(e.payload));
    const [first, second] = page.messages.map((m) => m.payload.handler);
    page.deliver({ event: 'a', id: 41, handler: first, payload: 1 });
    page.deliver({ event: 'a', id: 42, handler: second, payload: 2 });
    assert.deepEqual(received, [2]);
    assert.equal(page.timers.length, 1);
    assert.throws(page.timers[0], /handler bug/);
  });

  it('numbers handlers from a different random start in each document', async () => {
    const starts = [];
    for (let i = 0; i < 2; i += 1) {
      const page = eventPage();
      await page.api.event.listen('e', () => {});
      await page.api.event.listen('e', () => {});
      const [first, second] = page.messages.map((m) => m.payload.handler);
      assert.equal(second, first + 1);
      assert.ok(Number.isSafeInteger(first) && first > 0);
      starts.push(first);
    }
    assert.notEqual(starts[0], starts[1]);
  });

  it('ignores malformed deliveries and keeps delivering well-formed ones', async () => {
    const page = eventPage();
    const received = [];
    await page.api.event.listen('a', (e) => received.push(e.payload));
    const [handler] = page.messages.map((m) => m.payload.handler);
    for (const message of [null, undefined, 'text', 7, {}, { event: 'a', id: 1, payload: 0 }]) {
      page.deliver(message);
    }
    assert.deepEqual(received, []);
    page.deliver({ event: 'a', id: 2, handler, payload: 'after' });
    assert.deepEqual(received, ['after']);
  });

  it('rejects a handler that is not a function without calling native', async () => {
    const page = eventPage();
    assert.deepEqual(await outcome(page.api.event.listen('a', 'nope')), {
      error: 'handler must be a function',
      type: 'string',
    });
    assert.equal(page.posted.length, 0);
  });

  it('app listeners use the app commands', async () => {
    const page = eventPage();
    const remove = await page.api.app.registerListener('resumed', () => {});
    await remove();
    assert.deepEqual(
      page.messages.map((m) => [m.cmd, m.payload.event]),
      [
        ['plugin:app|register_listener', 'resumed'],
        ['plugin:app|remove_listener', 'resumed'],
      ],
    );
    assert.equal(page.messages[1].payload.id, 41);
  });
});

describe('module wrappers', () => {
  // Each wrapper's command key and arguments; the reply is what the native side answers.
  const cases = [
    [(t) => t.app.getVersion(), 'plugin:app|version', {}],
    [(t) => t.app.getName(), 'plugin:app|name', {}],
    [(t) => t.app.getTrellisVersion(), 'plugin:app|trellis_version', {}],
    [(t) => t.app.getIdentifier(), 'plugin:app|identifier', {}],
    [(t) => t.app.getBundleType(), 'plugin:app|bundle_type', {}],
    [(t) => t.app.supportsMultipleWindows(), 'plugin:app|supports_multiple_windows', {}],
    [(t) => t.event.emit('saved', { n: 1 }), 'plugin:event|emit', { event: 'saved', payload: { n: 1 } }],
    [(t) => t.event.emitTo('main', 'saved', 2), 'plugin:event|emit_to',
      { target: { kind: 'AnyLabel', label: 'main' }, event: 'saved', payload: 2 }],
    [(t) => t.event.emitTo({ kind: 'Webview', label: 'w' }, 'x'), 'plugin:event|emit_to',
      { target: { kind: 'Webview', label: 'w' }, event: 'x' }],
    [(t) => t.path.homeDir(), 'plugin:path|resolve_directory', { directory: 21 }],
    [(t) => t.path.appLogDir(), 'plugin:path|resolve_directory', { directory: 17 }],
    [(t) => t.path.resolveResource('a.txt'), 'plugin:path|resolve_directory', { directory: 11, path: 'a.txt' }],
    [(t) => t.path.join('a', 'b'), 'plugin:path|join', { paths: ['a', 'b'] }],
    [(t) => t.path.resolve('a', '..'), 'plugin:path|resolve', { paths: ['a', '..'] }],
    [(t) => t.path.basename('/a/b.txt', '.txt'), 'plugin:path|basename', { path: '/a/b.txt', ext: '.txt' }],
    [(t) => t.path.isAbsolute('/a'), 'plugin:path|is_absolute', { path: '/a' }],
    [(t) => t.window.getCurrentWindow().title(), 'plugin:window|title', { label: 'main' }],
    [(t) => new t.window.Window().isFocused(), 'plugin:window|is_focused', {}],
    [(t) => t.window.monitorFromPoint(10, 20), 'plugin:window|monitor_from_point', { x: 10, y: 20 }],
    [(t) => t.webview.getCurrentWebview().internalToggleDevtools(),
      'plugin:webview|internal_toggle_devtools', { label: 'main' }],
    [(t) => new t.core.Resource(5).close(), 'plugin:resources|close', { rid: 5 }],
  ];
  for (const [call, cmd, args] of cases) {
    it(`${cmd} ${JSON.stringify(args)}`, async () => {
      const page = corePage();
      await call(page.api);
      assert.deepEqual(page.messages, [{ key: KEY, cmd, payload: args }]);
    });
  }

  it('asks for each base directory by its documented number', async () => {
    // The numbers of COMMANDS.md, which the native path module reads.
    const documented = {
      audioDir: 1, cacheDir: 2, configDir: 3, dataDir: 4, localDataDir: 5, documentDir: 6,
      downloadDir: 7, pictureDir: 8, publicDir: 9, videoDir: 10, resourceDir: 11, tempDir: 12,
      appConfigDir: 13, appDataDir: 14, appLocalDataDir: 15, appCacheDir: 16, appLogDir: 17,
      desktopDir: 18, executableDir: 19, fontDir: 20, homeDir: 21, runtimeDir: 22,
      templateDir: 23,
    };
    const page = corePage();
    for (const fn of Object.keys(documented)) await page.api.path[fn]();
    assert.deepEqual(
      page.messages.map((m) => [m.cmd, m.payload.directory]),
      Object.values(documented).map((n) => ['plugin:path|resolve_directory', n]),
    );
    assert.equal(Object.keys(page.api.path.BaseDirectory).length, 23);
  });

  it('maps window and monitor replies to physical values', async () => {
    const monitor = {
      name: 'HDMI-1',
      position: { x: 0, y: 0 },
      size: { width: 1920, height: 1080 },
      workArea: { position: { x: 0, y: 32 }, size: { width: 1920, height: 1048 } },
      scaleFactor: 1.5,
    };
    const replies = {
      'plugin:window|inner_size': { width: 1920, height: 1200 },
      'plugin:window|available_monitors': [monitor],
      'plugin:window|current_monitor': null,
    };
    const page = corePage({ reply: (m) => ({ ok: replies[m.cmd] }) });
    const { window: win, dpi } = page.api;
    const size = await win.getCurrentWindow().innerSize();
    assert.ok(size instanceof dpi.PhysicalSize);
    assert.deepEqual(plain(size.toLogical(1.5)), { type: 'Logical', width: 1280, height: 800 });
    assert.deepEqual(plain(await win.availableMonitors()), [
      {
        ...monitor,
        position: { type: 'Physical', x: 0, y: 0 },
        size: { type: 'Physical', width: 1920, height: 1080 },
        workArea: {
          position: { type: 'Physical', x: 0, y: 32 },
          size: { type: 'Physical', width: 1920, height: 1048 },
        },
      },
    ]);
    assert.equal(await win.currentMonitor(), null);
  });

  it('wraps image replies', async () => {
    const replies = { 'plugin:image|from_bytes': 9, 'plugin:image|rgba': 'AQIDBP8=' };
    const page = corePage({ reply: (m) => ({ ok: replies[m.cmd] ?? null }) });
    const { Image } = page.api.image;
    const img = await Image.fromBytes([137, 80]);
    assert.equal(img.rid, 9);
    assert.deepEqual(page.messages[0], { key: KEY, cmd: 'plugin:image|from_bytes', bytes: 'iVA=' });
    const rgba = await img.rgba();
    assert.equal(Object.prototype.toString.call(rgba), '[object Uint8Array]');
    assert.deepEqual(Array.from(rgba), [1, 2, 3, 4, 255]);
    assert.deepEqual(page.messages[1].payload, { rid: 9 });
    await assert.rejects(Image.fromBytes('text'), (e) => typeof e === 'string');
  });

  it('sends new-image pixels of a typed array as Base64 and a list as it is', async () => {
    const page = corePage({ reply: () => ({ ok: 3 }) });
    const pixels = page.eval('new Uint8Array([255, 0, 0, 255])');
    await page.api.image.Image.new(pixels, 1, 1);
    assert.deepEqual(page.messages[0].payload, { rgba: '/wAA/w==', width: 1, height: 1 });
    await page.api.image.Image.new([255, 0, 0, 255], 1, 1);
    assert.deepEqual(page.messages[1].payload, { rgba: [255, 0, 0, 255], width: 1, height: 1 });
  });

  it('refuses an rgba reply that is not Base64 text', async () => {
    const page = corePage({ reply: () => ({ ok: [1, 2, 3, 4] }) });
    const img = new page.api.image.Image(9);
    await assert.rejects(img.rgba(), (e) => e === 'invalid reply from the native side');
  });
});
