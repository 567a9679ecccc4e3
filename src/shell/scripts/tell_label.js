// Called with the window's label: tells it to the document's internal
// script, answering nothing. A function expression, for page_call.
(function (label) {
  if (window.__SHELL_WHO__) window.__SHELL_WHO__(label);
})
