if (!window.__SHELL_API__ && (location.protocol === 'appasset:' || location.hostname === 'appasset.localhost')) { window.__SHELL_API__ = window.__LUMO_NATIVE__; }
