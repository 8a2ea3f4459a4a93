// Gives the page the host's message channel, window.chrome.webview, before
// any of its own scripts run. The channel itself lives in the host's script
// world (bridge_world.js); messages reach it as DOM events on the document.
// Messages posted before that world is listening wait here, in order.
(function () {
  'use strict';
  // Taken now, so that nothing the page later defines can divert messages.
  var doc = document;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var NewEvent = CustomEvent;
  var queue = [];
  var ready = false;

  function deliver(text) { dispatch.call(doc, new NewEvent('tessaloom:message', { detail: text })); }

  doc.addEventListener('tessaloom:bridge-ready', function () {
    if (ready) return;
    ready = true;
    var pending = queue;
    queue = [];
    for (var i = 0; i < pending.length; i++) deliver(pending[i]);
  });

  var webview = {
    postMessage: function (message) {
      // The host takes text only; anything else arrives as empty text.
      var text = typeof message === 'string' ? message : '';
      if (ready) deliver(text); else queue.push(text);
    },
    addEventListener: function () {},
    removeEventListener: function () {}
  };
  window.chrome = window.chrome || {};
  window.chrome.webview = webview;
  dispatch.call(doc, new NewEvent('tessaloom:shim-ready'));
})();
