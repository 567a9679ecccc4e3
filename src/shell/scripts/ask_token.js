// Called with the window's label: tells it to the document's internal script
// and answers the document's token, or null without that script. A function
// expression, for page_call.
(function (label) {
  return window.__SHELL_WHO__ ? window.__SHELL_WHO__(label) : null;
})
