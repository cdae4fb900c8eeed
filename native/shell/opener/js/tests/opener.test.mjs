import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { KEY, createFullPage, createPage, plain, scripts } from '../../../core/js/tests/page.mjs';

describe('opener page API', () => {
  it('is absent, without error, when the core API is missing', () => {
    const page = createPage();
    page.run(scripts.opener);
    assert.equal(page.eval('typeof window.__TRELLIS__'), 'undefined');
  });

  it('is a read-only member of the core API', () => {
    const page = createFullPage();
    const descriptor = Object.getOwnPropertyDescriptor(page.api, 'opener');
    assert.equal(descriptor.writable, false);
    assert.equal(descriptor.configurable, false);
    assert.throws(() => page.eval('"use strict"; window.__TRELLIS__.opener = {}'), /read only|read-only/);
    assert.throws(() => page.eval('"use strict"; delete window.__TRELLIS__.opener'), /delete/);
    assert.throws(
      () => page.eval('"use strict"; window.__TRELLIS__.opener.openUrl = null'),
      /read only|read-only/,
    );
    assert.deepEqual(Object.keys(page.api.opener), ['openUrl', 'openPath', 'revealItemInDir']);
  });

  it('keeps the first opener when the script runs again', () => {
    const page = createFullPage();
    const first = page.api.opener;
    page.run(scripts.opener);
    assert.equal(page.api.opener, first);
  });

  // [call, command, arguments sent, native reply, what the page receives]
  const calls = [
    [(o) => o.openUrl('https://sample.test/help'), 'plugin:opener|open_url',
      { url: 'https://sample.test/help' }, { ok: 'ignored' }, undefined],
    [(o) => o.openUrl('https://sample.test', 'firefox'), 'plugin:opener|open_url',
      { url: 'https://sample.test', with: 'firefox' }, { ok: null }, undefined],
    [(o) => o.openPath('/tmp/a.txt'), 'plugin:opener|open_path',
      { path: '/tmp/a.txt' }, { ok: 1 }, undefined],
    [(o) => o.openPath('/tmp/a.txt', 'gedit'), 'plugin:opener|open_path',
      { path: '/tmp/a.txt', with: 'gedit' }, { ok: null }, undefined],
    [(o) => o.revealItemInDir('/tmp/a.txt'), 'plugin:opener|reveal_item_in_dir',
      { paths: ['/tmp/a.txt'] }, { ok: 'done' }, 'done'],
    [(o) => o.revealItemInDir(['/a/1', '/b/2']), 'plugin:opener|reveal_item_in_dir',
      { paths: ['/a/1', '/b/2'] }, { ok: null }, null],
    [(o) => o.revealItemInDir([]), 'plugin:opener|reveal_item_in_dir',
      { paths: [] }, { ok: null }, null],
  ];
  for (const [call, cmd, args, reply, expected] of calls) {
    it(`${cmd} ${JSON.stringify(args)}`, async () => {
      const page = createFullPage({ reply: () => reply });
      const result = await call(page.api.opener);
      assert.deepEqual(plain(result), expected);
      assert.deepEqual(page.messages, [{ key: KEY, cmd, payload: args }]);
    });
  }

  it('passes refusals on as strings', async () => {
    const text = 'Not allowed to open url ftp://x';
    const page = createFullPage({ reply: () => ({ err: text }) });
    for (const call of [
      () => page.api.opener.openUrl('ftp://x'),
      () => page.api.opener.openPath('/x'),
      () => page.api.opener.revealItemInDir('/x'),
    ]) {
      await assert.rejects(call(), (e) => e === text);
    }
  });
});
