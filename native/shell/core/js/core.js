// Trellis core page API: defines window.__TRELLIS__ with one object per built-in module.
//
// The backend's bridge script runs first and leaves a one-shot hook,
// window.__TRELLIS_INTERNALS__ (non-enumerable, non-configurable accessor). Its first read
// returns { send(cmd, body), window?, webview? } and every later read returns undefined, so only
// this script, which runs right after the bridge and before any page script, ever holds `send`.
// `send` closes over the per-run invocation key inside the bridge script; the key never passes
// through this file. body is { payload: <JSON value> } or { bytes: "<base64>" }; send returns a
// promise of the reply envelope { ok: <value> } or { err: "<text>" }.
//
// Events reach the page through core.__deliverEvent(message), a non-enumerable entry the
// backend calls with { event, id, handler, payload } (see COMMANDS.md).
(() => {
  'use strict';

  if (window.__TRELLIS__ !== undefined) return;

  const internals = window.__TRELLIS_INTERNALS__;
  const bridge = internals && typeof internals.send === 'function' ? internals : null;

  const freeze = Object.freeze;
  const errorText = (e) =>
    typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e);

  // ---------------------------------------------------------------------------------- core --

  let mockHandler = null;

  const toBase64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  const fromBase64 = (text) => {
    if (typeof text !== 'string') throw 'invalid reply from the native side';
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };

  const asBytes = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) {
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }
    return null;
  };

  const settle = (envelope, resolve, reject) => {
    if (envelope !== null && typeof envelope === 'object') {
      if ('ok' in envelope) return resolve(envelope.ok);
      if ('err' in envelope) {
        const err = envelope.err;
        return reject(typeof err === 'string' ? err : JSON.stringify(err));
      }
    }
    reject('invalid reply from the native side');
  };

  // Calls a native command. Resolves with its reply; rejects with its error text (a string).
  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      if (typeof cmd !== 'string' || cmd === '') {
        reject('command name must be a non-empty string');
        return;
      }
      if (mockHandler !== null) {
        const handler = mockHandler;
        Promise.resolve()
          .then(() => handler(cmd, args))
          .then(resolve, (e) => reject(errorText(e)));
        return;
      }
      if (bridge === null) {
        reject('the native bridge is not available in this page');
        return;
      }
      try {
        const bytes = asBytes(args);
        const body = bytes !== null ? { bytes: toBase64(bytes) } : { payload: args };
        Promise.resolve(bridge.send(cmd, body)).then(
          (envelope) => settle(envelope, resolve, reject),
          (e) => reject(errorText(e)),
        );
      } catch (e) {
        reject(errorText(e));
      }
    });

  // Page functions that native events are delivered to, by the handler id sent with `listen`.
  // Ids start at a random point: listeners of an earlier document in the same web view may still
  // be registered natively, and their deliveries must not reach this document's handlers.
  const handlers = new Map();
  let nextHandlerId = (() => {
    const words = crypto.getRandomValues(new Uint32Array(2));
    return (words[0] % 0x100000) * 0x100000000 + words[1] + 1;
  })();

  const addHandler = (fn) => {
    if (typeof fn !== 'function') throw 'handler must be a function';
    const id = nextHandlerId++;
    handlers.set(id, fn);
    return id;
  };

  const deliverEvent = (message) => {
    if (message === null || typeof message !== 'object') return;
    const fn = handlers.get(message.handler);
    if (fn === undefined) return;
    try {
      fn(freeze({ event: message.event, id: message.id, payload: message.payload }));
    } catch (e) {
      // One failing handler must not stop delivery; the error still reaches the console.
      setTimeout(() => {
        throw e;
      });
    }
  };

  // A native object the page holds by id; close() frees it on the native side.
  class Resource {
    constructor(rid) {
      Object.defineProperty(this, 'rid', { value: rid, enumerable: true });
    }
    close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }

  const core = {
    invoke,
    Resource,
    isTrellis: () => true,
  };
  Object.defineProperty(core, '__deliverEvent', { value: deliverEvent });
  freeze(core);

  // ----------------------------------------------------------------------------------- dpi --

  const toFinite = (value, what) => {
    const n = Number(value);
    if (!Number.isFinite(n)) throw `${what} must be a finite number`;
    return n;
  };

  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical';
      this.width = toFinite(width, 'width');
      this.height = toFinite(height, 'height');
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
  }

  class PhysicalSize {
    constructor(width, height) {
      this.type = 'Physical';
      this.width = toFinite(width, 'width');
      this.height = toFinite(height, 'height');
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
  }

  class LogicalPosition {
    constructor(x, y) {
      this.type = 'Logical';
      this.x = toFinite(x, 'x');
      this.y = toFinite(y, 'y');
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
  }

  class PhysicalPosition {
    constructor(x, y) {
      this.type = 'Physical';
      this.x = toFinite(x, 'x');
      this.y = toFinite(y, 'y');
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
  }

  const dpi = freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition });

  const physicalSize = (s) => new PhysicalSize(s.width, s.height);
  const physicalPosition = (p) => new PhysicalPosition(p.x, p.y);

  // --------------------------------------------------------------------------------- event --

  const eventTarget = (target) => {
    if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
    return target;
  };

  // Registers `handler` through `command` and returns a function that removes it again.
  const register = async (command, removeCommand, event, handler) => {
    const handlerId = addHandler(handler);
    let id;
    try {
      id = await invoke(command, { event, handler: handlerId });
    } catch (e) {
      handlers.delete(handlerId);
      throw e;
    }
    let removed = false;
    return async () => {
      if (removed) return;
      removed = true;
      handlers.delete(handlerId);
      await invoke(removeCommand, { event, id });
    };
  };

  const listen = (event, handler) =>
    register('plugin:event|listen', 'plugin:event|unlisten', event, handler);

  // The event may arrive before `listen` has answered; removal then waits for the answer.
  const once = async (event, handler) => {
    if (typeof handler !== 'function') throw 'handler must be a function';
    let fired = false;
    const registered = listen(event, (e) => {
      if (fired) return;
      fired = true;
      registered.then((remove) => remove()).catch(() => {});
      handler(e);
    });
    return registered;
  };

  const event = freeze({
    listen,
    once,
    emit: async (name, payload) => {
      await invoke('plugin:event|emit', { event: name, payload });
    },
    emitTo: async (target, name, payload) => {
      await invoke('plugin:event|emit_to', { target: eventTarget(target), event: name, payload });
    },
  });

  // ----------------------------------------------------------------------------------- app --

  const app = freeze({
    getVersion: () => invoke('plugin:app|version'),
    getName: () => invoke('plugin:app|name'),
    getTrellisVersion: () => invoke('plugin:app|trellis_version'),
    getIdentifier: () => invoke('plugin:app|identifier'),
    getBundleType: () => invoke('plugin:app|bundle_type'),
    supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
    // App-level events (not page events); returns a function that removes the listener.
    registerListener: (name, handler) =>
      register('plugin:app|register_listener', 'plugin:app|remove_listener', name, handler),
  });

  // --------------------------------------------------------------------------------- image --

  // Pixels cross the bridge as Base64 text both ways: a list of numbers costs the native side a
  // parsed value per byte.
  class Image extends Resource {
    static async new(rgba, width, height) {
      const bytes = asBytes(rgba);
      const pixels = bytes !== null ? toBase64(bytes) : rgba;
      return new Image(await invoke('plugin:image|new', { rgba: pixels, width, height }));
    }
    static async fromBytes(bytes) {
      const view = asBytes(bytes) ?? (Array.isArray(bytes) ? Uint8Array.from(bytes) : null);
      if (view === null) throw 'bytes must be an ArrayBuffer, a typed array or an array';
      return new Image(await invoke('plugin:image|from_bytes', view));
    }
    static async fromPath(path) {
      return new Image(await invoke('plugin:image|from_path', { path }));
    }
    async rgba() {
      return fromBase64(await invoke('plugin:image|rgba', { rid: this.rid }));
    }
    async size() {
      return invoke('plugin:image|size', { rid: this.rid });
    }
  }

  const image = freeze({ Image });

  // ---------------------------------------------------------------------------------- path --

  // Numbering shared with the native path module (COMMANDS.md).
  const BaseDirectory = freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23,
  });

  const resolveDirectory = (directory, path) =>
    invoke('plugin:path|resolve_directory', path === undefined ? { directory } : { directory, path });

  const directoryFunctions = {};
  for (const [name, directory] of Object.entries(BaseDirectory)) {
    const fn = name.charAt(0).toLowerCase() + name.slice(1) + 'Dir';
    directoryFunctions[fn] = () => resolveDirectory(directory);
  }

  const path = freeze({
    BaseDirectory,
    ...directoryFunctions,
    resolveResource: (resourcePath) => resolveDirectory(BaseDirectory.Resource, resourcePath),
    resolve: (...paths) => invoke('plugin:path|resolve', { paths }),
    normalize: (p) => invoke('plugin:path|normalize', { path: p }),
    join: (...paths) => invoke('plugin:path|join', { paths }),
    dirname: (p) => invoke('plugin:path|dirname', { path: p }),
    extname: (p) => invoke('plugin:path|extname', { path: p }),
    basename: (p, ext) =>
      invoke('plugin:path|basename', ext === undefined ? { path: p } : { path: p, ext }),
    isAbsolute: (p) => invoke('plugin:path|is_absolute', { path: p }),
  });

  // ---------------------------------------------------------------------------------- menu --

  // Item actions by item id, called from one listener of the native menu event; the listener is
  // registered the first time an action is given.
  const MENU_EVENT = 'trellis://menu';
  const TRAY_EVENT = 'trellis://tray';
  const menuActions = new Map();
  const trayActions = new Map();
  const eventRouters = new Map();
  const routeEvent = (name, actions) => {
    if (!eventRouters.has(name)) {
      const registered = listen(name, (e) => {
        const action = actions.get(e.payload && e.payload.id);
        if (action !== undefined) action(e.payload);
      });
      // A failed registration is retried by the next action.
      registered.catch(() => eventRouters.delete(name));
      eventRouters.set(name, registered);
    }
    return eventRouters.get(name);
  };

  const idPrefix = `page-${crypto.getRandomValues(new Uint32Array(1))[0].toString(36)}-`;
  let nextItemId = 1;

  // Options of a new item as the native side takes them: nested items become descriptions or resource
  // ids, images become their resource ids, actions stay here.
  const describeItem = (options, kind) => {
    if (options instanceof Resource) return options.rid;
    if (options === null || typeof options !== 'object') throw 'a menu item must be an object or a menu item';
    const { action, items, icon, ...rest } = options;
    const item = { ...rest, kind: rest.kind ?? kind };
    if (item.kind === undefined) throw 'a menu item needs a kind';
    if (action !== undefined) {
      if (typeof action !== 'function') throw 'action must be a function';
      if (item.id === undefined) item.id = idPrefix + nextItemId++;
      menuActions.set(item.id, action);
    }
    if (icon !== undefined) item.icon = icon instanceof Resource ? icon.rid : icon;
    if (items !== undefined) item.items = itemList(items);
    return item;
  };
  const itemList = (items) => {
    if (!Array.isArray(items)) throw 'items must be an array';
    return items.map((item) => describeItem(item));
  };

  const makeItem = async (kind, options = {}) => {
    const item = describeItem(options, kind);
    if (menuActions.size > 0) await routeEvent(MENU_EVENT, menuActions);
    const made = await invoke('plugin:menu|new', item);
    return wrapItem({ rid: made.rid, id: made.id, kind: item.kind });
  };

  // A native menu node held by resource id.
  class MenuNodeHandle extends Resource {
    constructor(rid, id, kind) {
      super(rid);
      Object.defineProperty(this, 'id', { value: id, enumerable: true });
      Object.defineProperty(this, 'kind', { value: kind, enumerable: true });
    }
  }

  // What every item with a label has.
  class LabelledItem extends MenuNodeHandle {
    text() { return invoke('plugin:menu|text', { rid: this.rid }); }
    async setText(text) { await invoke('plugin:menu|set_text', { rid: this.rid, text }); }
    isEnabled() { return invoke('plugin:menu|is_enabled', { rid: this.rid }); }
    async setEnabled(enabled) { await invoke('plugin:menu|set_enabled', { rid: this.rid, enabled }); }
  }

  const setAccelerator = async (item, accelerator) => {
    await invoke('plugin:menu|set_accelerator', { rid: item.rid, accelerator: accelerator ?? null });
  };

  class MenuItem extends LabelledItem {
    static new(options) { return makeItem('MenuItem', options); }
    setAccelerator(accelerator) { return setAccelerator(this, accelerator); }
  }

  class CheckMenuItem extends LabelledItem {
    static new(options) { return makeItem('Check', options); }
    setAccelerator(accelerator) { return setAccelerator(this, accelerator); }
    isChecked() { return invoke('plugin:menu|is_checked', { rid: this.rid }); }
    async setChecked(checked) { await invoke('plugin:menu|set_checked', { rid: this.rid, checked }); }
  }

  class IconMenuItem extends LabelledItem {
    static new(options) { return makeItem('Icon', options); }
    setAccelerator(accelerator) { return setAccelerator(this, accelerator); }
    async setIcon(icon) {
      await invoke('plugin:menu|set_icon', {
        rid: this.rid,
        icon: icon instanceof Resource ? icon.rid : icon ?? null,
      });
    }
  }

  class PredefinedMenuItem extends LabelledItem {
    static new(options) { return makeItem('Predefined', options); }
  }

  // Positions are physical pixels unless given as a dpi.LogicalPosition.
  const popupArgs = (rid, at, window) => {
    const args = { rid };
    if (at !== undefined && at !== null) args.at = { type: at.type ?? 'Physical', x: at.x, y: at.y };
    if (window !== undefined) args.window = window instanceof Window ? window.label : window;
    return args;
  };

  // What menus and submenus share: the items they hold.
  const holder = (Base) =>
    class extends Base {
      async append(items) { await this._place('append', items); }
      async prepend(items) { await this._place('prepend', items); }
      async insert(items, position) { await this._place('insert', items, { position }); }
      async remove(item) { await invoke('plugin:menu|remove', { rid: this.rid, item: item.rid }); }
      async removeAt(position) {
        const removed = await invoke('plugin:menu|remove_at', { rid: this.rid, position });
        return removed === null ? null : wrapItem(removed);
      }
      async items() {
        return (await invoke('plugin:menu|items', { rid: this.rid })).map(wrapItem);
      }
      async get(id) {
        const found = await invoke('plugin:menu|get', { rid: this.rid, id });
        return found === null ? null : wrapItem(found);
      }
      async popup(at, window) { await invoke('plugin:menu|popup', popupArgs(this.rid, at, window)); }
      async _place(command, items, extra = {}) {
        const list = itemList(Array.isArray(items) ? items : [items]);
        if (menuActions.size > 0) await routeEvent(MENU_EVENT, menuActions);
        await invoke(`plugin:menu|${command}`, { rid: this.rid, items: list, ...extra });
      }
    };

  class Submenu extends holder(LabelledItem) {
    static new(options) { return makeItem('Submenu', options); }
  }

  class Menu extends holder(MenuNodeHandle) {
    static new(options) { return makeItem('Menu', options); }
    static async default() {
      const made = await invoke('plugin:menu|create_default');
      return new Menu(made.rid, made.id, 'Menu');
    }
    async setAsAppMenu() {
      const previous = await invoke('plugin:menu|set_as_app_menu', { rid: this.rid });
      return previous === null ? null : wrapItem(previous);
    }
    async setAsWindowMenu(window) {
      const args = { rid: this.rid };
      if (window !== undefined) args.window = window instanceof Window ? window.label : window;
      const previous = await invoke('plugin:menu|set_as_window_menu', args);
      return previous === null ? null : wrapItem(previous);
    }
    async setAsWindowsMenuForNSApp() {
      await invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: this.rid });
    }
    async setAsHelpMenuForNSApp() {
      await invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: this.rid });
    }
  }

  const itemClasses = {
    Menu,
    Submenu,
    MenuItem,
    Check: CheckMenuItem,
    Icon: IconMenuItem,
    Predefined: PredefinedMenuItem,
  };
  const wrapItem = (d) => new (itemClasses[d.kind] ?? MenuItem)(d.rid, d.id, d.kind);

  const menu = freeze({
    Menu,
    Submenu,
    MenuItem,
    CheckMenuItem,
    IconMenuItem,
    PredefinedMenuItem,
  });

  // ---------------------------------------------------------------------------------- tray --

  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      Object.defineProperty(this, 'id', { value: id, enumerable: true });
    }
    // `action` receives the icon's events ({type: "Scroll" | "Click", ...}).
    static async new(options = {}) {
      const { action, icon, menu: trayMenu, ...rest } = options;
      const args = { ...rest };
      if (icon !== undefined) args.icon = icon instanceof Resource ? icon.rid : icon;
      if (trayMenu !== undefined) args.menu = trayMenu instanceof Resource ? trayMenu.rid : trayMenu;
      if (action !== undefined && typeof action !== 'function') throw 'action must be a function';
      if (action !== undefined) await routeEvent(TRAY_EVENT, trayActions);
      const made = await invoke('plugin:tray|new', args);
      if (action !== undefined) trayActions.set(made.id, action);
      return new TrayIcon(made.rid, made.id);
    }
    static async getById(id) {
      const rid = await invoke('plugin:tray|get_by_id', { id });
      return rid === null ? null : new TrayIcon(rid, id);
    }
    static async removeById(id) {
      trayActions.delete(id);
      await invoke('plugin:tray|remove_by_id', { id });
    }
    async _set(command, args) { await invoke(`plugin:tray|${command}`, { rid: this.rid, ...args }); }
    setIcon(icon) { return this._set('set_icon', { icon: icon instanceof Resource ? icon.rid : icon ?? null }); }
    setMenu(m) { return this._set('set_menu', { menu: m instanceof Resource ? m.rid : m ?? null }); }
    setTooltip(tooltip) { return this._set('set_tooltip', { tooltip: tooltip ?? null }); }
    setTitle(title) { return this._set('set_title', { title: title ?? null }); }
    setVisible(visible) { return this._set('set_visible', { visible }); }
    setTempDirPath(path) { return this._set('set_temp_dir_path', { path: path ?? null }); }
    setIconAsTemplate(asTemplate) { return this._set('set_icon_as_template', { asTemplate }); }
    setIconWithAsTemplate(icon, asTemplate) {
      return this._set('set_icon_with_as_template', {
        icon: icon instanceof Resource ? icon.rid : icon ?? null,
        asTemplate,
      });
    }
    setShowMenuOnLeftClick(onLeft) { return this._set('set_show_menu_on_left_click', { onLeft }); }
  }

  const tray = freeze({ TrayIcon });

  // -------------------------------------------------------------------------------- window --

  const currentWindowLabel =
    bridge !== null && typeof bridge.window === 'string' ? bridge.window : undefined;
  const currentWebviewLabel =
    bridge !== null && typeof bridge.webview === 'string' ? bridge.webview : undefined;

  const monitor = (m) =>
    m === null
      ? null
      : freeze({
          name: m.name,
          position: physicalPosition(m.position),
          size: physicalSize(m.size),
          workArea: freeze({
            position: physicalPosition(m.workArea.position),
            size: physicalSize(m.workArea.size),
          }),
          scaleFactor: m.scaleFactor,
        });

  // A window by label; without a label the commands act on the calling page's window.
  class Window {
    constructor(label) {
      this.label = label;
    }
    _query(command) {
      return invoke(`plugin:window|${command}`, this.label === undefined ? {} : { label: this.label });
    }
    scaleFactor() { return this._query('scale_factor'); }
    async innerPosition() { return physicalPosition(await this._query('inner_position')); }
    async outerPosition() { return physicalPosition(await this._query('outer_position')); }
    async innerSize() { return physicalSize(await this._query('inner_size')); }
    async outerSize() { return physicalSize(await this._query('outer_size')); }
    isFullscreen() { return this._query('is_fullscreen'); }
    isMinimized() { return this._query('is_minimized'); }
    isMaximized() { return this._query('is_maximized'); }
    isFocused() { return this._query('is_focused'); }
    isDecorated() { return this._query('is_decorated'); }
    isResizable() { return this._query('is_resizable'); }
    isMaximizable() { return this._query('is_maximizable'); }
    isMinimizable() { return this._query('is_minimizable'); }
    isClosable() { return this._query('is_closable'); }
    isVisible() { return this._query('is_visible'); }
    isEnabled() { return this._query('is_enabled'); }
    isAlwaysOnTop() { return this._query('is_always_on_top'); }
    title() { return this._query('title'); }
    theme() { return this._query('theme'); }
    activityName() { return this._query('activity_name'); }
    sceneIdentifier() { return this._query('scene_identifier'); }
    async currentMonitor() { return monitor(await this._query('current_monitor')); }
    async internalToggleMaximize() { await this._query('internal_toggle_maximize'); }
  }

  const getAllWindowLabels = () => invoke('plugin:window|get_all_windows');

  const window_ = freeze({
    Window,
    getCurrentWindow: () => new Window(currentWindowLabel),
    getAllWindows: async () => (await getAllWindowLabels()).map((label) => new Window(label)),
    currentMonitor: async () => monitor(await invoke('plugin:window|current_monitor')),
    primaryMonitor: async () => monitor(await invoke('plugin:window|primary_monitor')),
    monitorFromPoint: async (x, y) =>
      monitor(await invoke('plugin:window|monitor_from_point', { x, y })),
    availableMonitors: async () =>
      (await invoke('plugin:window|available_monitors')).map(monitor),
    cursorPosition: async () => physicalPosition(await invoke('plugin:window|cursor_position')),
  });

  // ------------------------------------------------------------------------------- webview --

  // A web view by label; without a label the commands act on the calling web view.
  class Webview {
    constructor(label, windowLabel) {
      this.label = label;
      this.windowLabel = windowLabel;
    }
    _query(command) {
      return invoke(`plugin:webview|${command}`, this.label === undefined ? {} : { label: this.label });
    }
    async position() { return physicalPosition(await this._query('webview_position')); }
    async size() { return physicalSize(await this._query('webview_size')); }
    async internalToggleDevtools() { await this._query('internal_toggle_devtools'); }
  }

  const getAllWebviews = async () =>
    (await invoke('plugin:webview|get_all_webviews')).map((w) => new Webview(w.label, w.windowLabel));

  const webview = freeze({
    Webview,
    getCurrentWebview: () => new Webview(currentWebviewLabel, currentWindowLabel),
    getAllWebviews,
  });

  // A window whose one web view carries the same label (every window this shell creates).
  class WebviewWindow extends Window {
    async position() { return physicalPosition(await this._webview('webview_position')); }
    async size() { return physicalSize(await this._webview('webview_size')); }
    _webview(command) {
      return invoke(`plugin:webview|${command}`, this.label === undefined ? {} : { label: this.label });
    }
  }

  const webviewWindow = freeze({
    WebviewWindow,
    getCurrentWebviewWindow: () => new WebviewWindow(currentWebviewLabel),
    getAllWebviewWindows: async () =>
      (await getAllWebviews())
        .filter((w) => w.label === w.windowLabel)
        .map((w) => new WebviewWindow(w.label)),
  });

  // --------------------------------------------------------------------------------- mocks --

  // For tests of page code: route every invoke to `handler(cmd, args)` instead of the bridge.
  // Its return value (or promise) is the reply; a throw or rejection becomes the error string.
  const mocks = freeze({
    mockIPC: (handler) => {
      if (typeof handler !== 'function') throw 'mock handler must be a function';
      mockHandler = handler;
    },
    clearMocks: () => {
      mockHandler = null;
    },
  });

  // ---------------------------------------------------------------------------------- root --

  const api = {};
  const modules = {
    app,
    core,
    dpi,
    event,
    image,
    menu,
    mocks,
    path,
    tray,
    webview,
    webviewWindow,
    window: window_,
  };
  for (const [name, module] of Object.entries(modules)) {
    Object.defineProperty(api, name, { value: module, enumerable: true });
  }
  Object.defineProperty(window, '__TRELLIS__', { value: api, enumerable: true });
})();
