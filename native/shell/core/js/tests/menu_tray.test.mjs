import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { createPage, plain, scripts } from './page.mjs';

// A native side that hands out resource ids, answers listen with ids, and records every call.
function menuPage(replies = {}) {
  let nextRid = 10;
  let nextListener = 1;
  const page = createPage({
    reply: (m) => {
      if (m.cmd in replies) return replies[m.cmd](m.payload);
      if (m.cmd === 'plugin:event|listen') return { ok: nextListener++ };
      if (m.cmd === 'plugin:menu|new' || m.cmd === 'plugin:tray|new') {
        return { ok: { rid: nextRid++, id: m.payload.id ?? `native-${nextRid}` } };
      }
      return { ok: null };
    },
    init: [scripts.core],
  });
  page.calls = () => page.messages.map((m) => [m.cmd, m.payload]);
  return page;
}

const outcome = (promise) =>
  promise.then(
    (value) => ({ value: plain(value) }),
    (error) => ({ error, type: typeof error }),
  );

describe('menu wrappers', () => {
  it('send nested items as specs and existing items by resource id', async () => {
    const page = menuPage();
    const { Menu, MenuItem, CheckMenuItem } = page.api.menu;
    const icon = new page.api.image.Image(4);
    const copy = await MenuItem.new({ id: 'copy', text: 'Copy' });
    const menu = await Menu.new({
      items: [
        copy,
        { kind: 'Submenu', text: 'View', items: [{ kind: 'Check', id: 'dark', text: 'Dark' }] },
        { kind: 'Icon', text: 'Pic', icon },
      ],
    });
    assert.equal(menu.rid, 11);
    assert.equal(menu.kind, 'Menu');
    const check = await CheckMenuItem.new({ text: 'Wrap', checked: true });
    assert.equal(check.kind, 'Check');
    assert.deepEqual(page.calls(), [
      ['plugin:menu|new', { id: 'copy', text: 'Copy', kind: 'MenuItem' }],
      ['plugin:menu|new', {
        kind: 'Menu',
        items: [
          10,
          { kind: 'Submenu', text: 'View', items: [{ kind: 'Check', id: 'dark', text: 'Dark' }] },
          { kind: 'Icon', text: 'Pic', icon: 4 },
        ],
      }],
      ['plugin:menu|new', { text: 'Wrap', checked: true, kind: 'Check' }],
    ]);
  });

  it('call each item command with the item resource id', async () => {
    const page = menuPage();
    const { Menu, CheckMenuItem, IconMenuItem } = page.api.menu;
    const menu = await Menu.new();
    const check = await CheckMenuItem.new({ text: 'a' });
    const pic = await IconMenuItem.new({ text: 'p' });
    const { LogicalPosition } = page.api.dpi;
    const steps = [
      [() => check.setText('b'), 'plugin:menu|set_text', { rid: 11, text: 'b' }],
      [() => check.setEnabled(false), 'plugin:menu|set_enabled', { rid: 11, enabled: false }],
      [() => check.setChecked(true), 'plugin:menu|set_checked', { rid: 11, checked: true }],
      [() => check.setAccelerator('Ctrl+B'), 'plugin:menu|set_accelerator', { rid: 11, accelerator: 'Ctrl+B' }],
      [() => check.setAccelerator(null), 'plugin:menu|set_accelerator', { rid: 11, accelerator: null }],
      [() => pic.setIcon(null), 'plugin:menu|set_icon', { rid: 12, icon: null }],
      [() => menu.insert(check, 0), 'plugin:menu|insert', { rid: 10, items: [11], position: 0 }],
      [() => menu.remove(check), 'plugin:menu|remove', { rid: 10, item: 11 }],
      [() => menu.popup(new LogicalPosition(3, 4)), 'plugin:menu|popup',
        { rid: 10, at: { type: 'Logical', x: 3, y: 4 } }],
      [() => menu.popup({ x: 5, y: 6 }, 'main'), 'plugin:menu|popup',
        { rid: 10, at: { type: 'Physical', x: 5, y: 6 }, window: 'main' }],
      [() => menu.popup(), 'plugin:menu|popup', { rid: 10 }],
      [() => menu.setAsWindowMenu(), 'plugin:menu|set_as_window_menu', { rid: 10 }],
      [() => menu.setAsWindowsMenuForNSApp(), 'plugin:menu|set_as_windows_menu_for_nsapp', { rid: 10 }],
      [() => check.close(), 'plugin:resources|close', { rid: 11 }],
    ];
    for (const [step, cmd, args] of steps) {
      const before = page.messages.length;
      await step();
      assert.deepEqual(page.messages.slice(before).map((m) => [m.cmd, m.payload]), [[cmd, args]]);
    }
  });

  it('wrap item replies by their kind', async () => {
    const page = menuPage({
      'plugin:menu|items': () => ({
        ok: [
          { rid: 20, id: 'a', kind: 'Check', text: 'A', enabled: true, checked: false },
          { rid: 21, id: 'b', kind: 'Submenu', text: 'B', enabled: true },
        ],
      }),
      'plugin:menu|get': () => ({ ok: null }),
      'plugin:menu|set_as_app_menu': () => ({ ok: { rid: 3, id: 'old', kind: 'Menu' } }),
    });
    const { Menu, CheckMenuItem, Submenu } = page.api.menu;
    const menu = await Menu.new();
    const [check, sub] = await menu.items();
    assert.ok(check instanceof CheckMenuItem);
    assert.ok(sub instanceof Submenu);
    assert.deepEqual([check.rid, check.id, sub.rid], [20, 'a', 21]);
    assert.equal(await menu.get('zzz'), null);
    const previous = await menu.setAsAppMenu();
    assert.ok(previous instanceof Menu);
    assert.equal(previous.id, 'old');
  });

  it('run an item action when the native menu event names its id', async () => {
    const page = menuPage();
    const { Menu } = page.api.menu;
    const heard = [];
    await Menu.new({
      items: [
        { kind: 'MenuItem', text: 'Save', action: (e) => heard.push(['save', plain(e)]) },
        { kind: 'Check', id: 'mute', text: 'Mute', action: (e) => heard.push(['mute', plain(e)]) },
      ],
    });
    const [listen, made] = page.messages;
    assert.deepEqual([listen.cmd, listen.payload.event], ['plugin:event|listen', 'trellis://menu']);
    const saveId = made.payload.items[0].id;
    assert.equal(typeof saveId, 'string');
    assert.equal('action' in made.payload.items[0], false);

    const deliver = (payload) =>
      page.api.core.__deliverEvent({ event: 'trellis://menu', id: 1, handler: listen.payload.handler, payload });
    deliver({ id: 'mute', checked: true });
    deliver({ id: saveId });
    deliver({ id: 'someone-else' });
    assert.deepEqual(heard, [['mute', { id: 'mute', checked: true }], ['save', { id: saveId }]]);

    // One listener serves every menu.
    await Menu.new({ items: [{ kind: 'MenuItem', text: 'x', action: () => {} }] });
    assert.equal(page.messages.filter((m) => m.cmd === 'plugin:event|listen').length, 1);
  });

  it('refuse bad items without calling native', async () => {
    const page = menuPage();
    const { Menu } = page.api.menu;
    for (const [options, text] of [
      [{ items: [7 + 'x'] }, 'a menu item must be an object or a menu item'],
      [{ items: [{ text: 'no kind' }] }, 'a menu item needs a kind'],
      [{ items: 'x' }, 'items must be an array'],
      [{ items: [{ kind: 'MenuItem', action: 5 }] }, 'action must be a function'],
    ]) {
      assert.deepEqual(await outcome(Menu.new(options)), { error: text, type: 'string' });
    }
    assert.equal(page.posted.length, 0);
  });

  it('pass native refusals on as strings', async () => {
    const page = menuPage({
      'plugin:menu|set_as_help_menu_for_nsapp': () => ({
        err: '`set_as_help_menu_for_nsapp` is not available on this platform',
      }),
    });
    const menu = await page.api.menu.Menu.new();
    assert.deepEqual(await outcome(menu.setAsHelpMenuForNSApp()), {
      error: '`set_as_help_menu_for_nsapp` is not available on this platform',
      type: 'string',
    });
  });
});

describe('tray wrappers', () => {
  it('create a tray from options and set each of its properties', async () => {
    const page = menuPage({ 'plugin:tray|get_by_id': (a) => ({ ok: a.id === 'main-tray' ? 30 : null }) });
    const { TrayIcon } = page.api.tray;
    const icon = new page.api.image.Image(4);
    const menu = await page.api.menu.Menu.new();
    const tray = await TrayIcon.new({ id: 'main-tray', icon, menu, title: 'Sample' });
    assert.deepEqual([tray.rid, tray.id], [11, 'main-tray']);
    assert.deepEqual(page.messages[1].payload, { id: 'main-tray', icon: 4, menu: 10, title: 'Sample' });

    const steps = [
      [() => tray.setIcon(null), 'plugin:tray|set_icon', { rid: 11, icon: null }],
      [() => tray.setMenu(menu), 'plugin:tray|set_menu', { rid: 11, menu: 10 }],
      [() => tray.setTooltip('t'), 'plugin:tray|set_tooltip', { rid: 11, tooltip: 't' }],
      [() => tray.setTitle(undefined), 'plugin:tray|set_title', { rid: 11, title: null }],
      [() => tray.setVisible(false), 'plugin:tray|set_visible', { rid: 11, visible: false }],
      [() => tray.setTempDirPath('/tmp/x'), 'plugin:tray|set_temp_dir_path', { rid: 11, path: '/tmp/x' }],
      [() => tray.setIconAsTemplate(false), 'plugin:tray|set_icon_as_template', { rid: 11, asTemplate: false }],
      [() => tray.setIconWithAsTemplate(icon, false), 'plugin:tray|set_icon_with_as_template',
        { rid: 11, icon: 4, asTemplate: false }],
      [() => tray.setShowMenuOnLeftClick(true), 'plugin:tray|set_show_menu_on_left_click', { rid: 11, onLeft: true }],
      [() => TrayIcon.removeById('main-tray'), 'plugin:tray|remove_by_id', { id: 'main-tray' }],
    ];
    for (const [step, cmd, args] of steps) {
      const before = page.messages.length;
      await step();
      assert.deepEqual(page.messages.slice(before).map((m) => [m.cmd, m.payload]), [[cmd, args]]);
    }
    const found = await TrayIcon.getById('main-tray');
    assert.deepEqual([found.rid, found.id], [30, 'main-tray']);
    assert.equal(await TrayIcon.getById('other'), null);
  });

  it('route icon events to the action of their tray only', async () => {
    const page = menuPage();
    const { TrayIcon } = page.api.tray;
    const heard = [];
    await TrayIcon.new({ id: 'a', action: (e) => heard.push(plain(e)) });
    await TrayIcon.new({ id: 'b' });
    const listen = page.messages.find((m) => m.cmd === 'plugin:event|listen');
    assert.equal(listen.payload.event, 'trellis://tray');
    for (const id of ['b', 'a']) {
      page.api.core.__deliverEvent({
        event: 'trellis://tray', id: 1, handler: listen.payload.handler,
        payload: { id, type: 'Scroll', delta: 1, direction: 'Up' },
      });
    }
    assert.deepEqual(heard, [{ id: 'a', type: 'Scroll', delta: 1, direction: 'Up' }]);
  });
});
