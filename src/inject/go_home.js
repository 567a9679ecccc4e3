// Sends the window to the address of its page configuration: the home
// action's fallback when the program knows no home address itself.
window.location.href = window.lumoConfig.url;
