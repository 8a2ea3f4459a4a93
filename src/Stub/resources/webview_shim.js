// Gives the page the host's message channel, window.chrome.webview, before
// any of its own scripts run. Messages posted before the channel to the host
// is connected wait in a queue and leave in order.
(function () {
  'use strict';
  if (window.chrome && window.chrome.webview && window.chrome.webview.__tessaloom) return;
  var queue = [];
  var bridge = null;

  function send(text) {
    if (bridge) bridge.postMessage(text); else queue.push(text);
  }

  var webview = {
    postMessage: function (message) {
      // The host takes text only; anything else arrives as empty text.
      send(typeof message === 'string' ? message : '');
    },
    addEventListener: function () {},
    removeEventListener: function () {}
  };
  Object.defineProperty(webview, '__tessaloom', { value: true });
  window.chrome = window.chrome || {};
  window.chrome.webview = webview;

  if (typeof QWebChannel === 'function' && window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      bridge = channel.objects.tessaloomBridge;
      var pending = queue;
      queue = [];
      pending.forEach(function (text) { bridge.postMessage(text); });
    });
  }
})();
