// Opener page API: window.__TRELLIS__.opener, added only when the core page API is present.
(() => {
  'use strict';
  const api = window.__TRELLIS__;
  if (api === null || typeof api !== 'object' || 'opener' in api) return;
  const invoke = api.core.invoke;
  const opener = Object.freeze({
    openUrl: async (url, withProgram) => {
      await invoke('plugin:opener|open_url', { url, with: withProgram });
    },
    openPath: async (path, withProgram) => {
      await invoke('plugin:opener|open_path', { path, with: withProgram });
    },
    revealItemInDir: (paths) =>
      invoke('plugin:opener|reveal_item_in_dir', {
        paths: typeof paths === 'string' ? [paths] : paths,
      }),
  });
  Object.defineProperty(api, 'opener', { value: opener, enumerable: true });
})();
