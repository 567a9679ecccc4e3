// Called with the question the shell answers with the label of the window
// showing the document, and the label prefix of popups: whether the document
// shows in a popup. The shell names the window whatever the page did with its
// opener. A document that may not ask (a sandbox without modal dialogs) falls
// back to its top window's opener, readable across origins. A function
// expression, for page_call; the page configuration script calls it.
(function (question, popupPrefix) {
  try {
    var label = prompt(question);
    if (typeof label === 'string') return label.indexOf(popupPrefix) === 0;
    return !!window.top.opener;
  } catch (e) {
    return false;
  }
})
