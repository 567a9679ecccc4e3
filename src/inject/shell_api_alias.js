if (!window.__SHELL_API__) { window.__SHELL_API__ = window.__LUMO_NATIVE__; }
