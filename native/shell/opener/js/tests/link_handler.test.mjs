import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { KEY, createFullPage, createPage, scripts, settle } from '../../../core/js/tests/page.mjs';

const BASE = 'https://sample.test/dashboard/index.html';

// A click as the window sees it after bubbling. `path` is built inside the page from a short description:
// 'a' items are anchors, others plain elements or shadow roots.
function click(page, { path, ...fields }) {
  const nodes = path.map((node) => {
    if (node === 'shadow') return page.eval('new ShadowRoot()');
    if (node === 'span') return page.eval('new HTMLElement("SPAN")');
    if (node === 'svg-a') return page.eval('({ tagName: "a", href: { baseVal: "https://x/" } })');
    return new page.context.HTMLAnchorElement(node);
  });
  const event = {
    defaultPrevented: false,
    button: 0,
    metaKey: false,
    altKey: false,
    ctrlKey: false,
    shiftKey: false,
    ...fields,
    composedPath: () => nodes,
    preventDefault() {
      this.defaultPrevented = true;
    },
  };
  for (const { type, listener } of page.listeners) if (type === 'click') listener(event);
  return event;
}

const blank = (href) => ({ href, target: '_blank' });

// [name, click, URL handed to open_url or null when the click is left alone]
const cases = [
  ['target _blank https link', { path: [blank('https://sample.test/help')] }, 'https://sample.test/help'],
  ['target _blank http link', { path: [blank('http://example.org')] }, 'http://example.org/'],
  ['mailto link', { path: [blank('mailto:team@sample.test')] }, 'mailto:team@sample.test'],
  ['tel link', { path: [blank('tel:+4930123')] }, 'tel:+4930123'],
  ['relative address against the base', { path: [blank('../pricing?x=1')] }, 'https://sample.test/pricing?x=1'],
  ['upper-case scheme', { path: [blank('HTTPS://Sample.TEST/A')] }, 'https://sample.test/A'],
  ['ctrl-click on a plain link', { path: [{ href: 'https://a.example/' }], ctrlKey: true }, 'https://a.example/'],
  ['shift-click on a plain link', { path: [{ href: 'https://a.example/' }], shiftKey: true }, 'https://a.example/'],
  ['ctrl-click on target _self', { path: [{ href: 'https://a.example/', target: '_self' }], ctrlKey: true }, 'https://a.example/'],
  ['anchor around the clicked element', { path: ['span', 'span', blank('https://a.example/')] }, 'https://a.example/'],
  ['anchor across a shadow root', { path: ['span', 'shadow', 'span', blank('https://a.example/')] }, 'https://a.example/'],
  ['nearest of two anchors', { path: [blank('https://inner.example/'), blank('https://outer.example/')] }, 'https://inner.example/'],

  ['plain link without modifiers', { path: [{ href: 'https://a.example/' }] }, null],
  ['target _self without modifiers', { path: [{ href: 'https://a.example/', target: '_self' }] }, null],
  ['already cancelled', { path: [blank('https://a.example/')], defaultPrevented: true }, null],
  ['middle button', { path: [blank('https://a.example/')], button: 1 }, null],
  ['secondary button', { path: [blank('https://a.example/')], button: 2 }, null],
  ['meta key', { path: [blank('https://a.example/')], metaKey: true }, null],
  ['alt key', { path: [blank('https://a.example/')], altKey: true }, null],
  ['meta key beats ctrl', { path: [{ href: 'https://a.example/' }], metaKey: true, ctrlKey: true }, null],
  ['no anchor on the path', { path: ['span', 'shadow', 'span'], ctrlKey: true }, null],
  ['anchor without an address', { path: [{ target: '_blank' }] }, null],
  ['svg anchor is not an HTML anchor', { path: ['svg-a'], ctrlKey: true }, null],
  ['ftp link', { path: [blank('ftp://files.example/a')] }, null],
  ['file link', { path: [blank('file:///etc/passwd')] }, null],
  ['javascript link', { path: [blank('javascript:alert(1)')] }, null],
  ['blob-less custom scheme', { path: [blank('trellis://localhost/a.html')] }, null],
];

describe('link-click handler', () => {
  it('listens for bubbling clicks on the window', () => {
    const page = createFullPage();
    assert.deepEqual(
      page.listeners.map(({ type, capture }) => ({ type, capture })),
      [{ type: 'click', capture: false }],
    );
  });

  for (const [name, clickFields, opened] of cases) {
    it(name, async () => {
      const page = createFullPage({ baseURI: BASE });
      const wasPrevented = clickFields.defaultPrevented === true;
      const event = click(page, clickFields);
      await settle();
      if (opened === null) {
        assert.deepEqual(page.messages, []);
        assert.equal(event.defaultPrevented, wasPrevented);
      } else {
        assert.deepEqual(page.messages, [
          { key: KEY, cmd: 'plugin:opener|open_url', payload: { url: opened } },
        ]);
        assert.equal(event.defaultPrevented, true);
      }
    });
  }

  it('does not wait for the call and swallows its refusal', async () => {
    const unhandled = [];
    const onUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      let answer;
      const page = createFullPage({
        reply: () => new Promise((resolve) => (answer = resolve)),
      });
      const event = click(page, { path: [blank('https://a.example/')] });
      // Cancelled at once, while the call is still unanswered.
      assert.equal(event.defaultPrevented, true);
      answer({ err: 'Command plugin:opener|open_url not allowed by ACL' });
      await settle();
      await settle();
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
    assert.deepEqual(unhandled, []);
  });

  it('ignores an address that does not parse', async () => {
    const page = createFullPage();
    const anchor = new page.context.HTMLAnchorElement();
    anchor.href = 'http://[bad';
    anchor.target = '_blank';
    const event = {
      defaultPrevented: false, button: 0, composedPath: () => [anchor],
      preventDefault() { this.defaultPrevented = true; },
    };
    page.listeners[0].listener(event);
    await settle();
    assert.equal(event.defaultPrevented, false);
    assert.deepEqual(page.messages, []);
  });

  it('installs nothing when the core API is missing', () => {
    const page = createPage();
    page.run(scripts.linkHandler);
    assert.deepEqual(page.listeners, []);
  });
});
