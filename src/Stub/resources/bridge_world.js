// Runs in the host's own script world, beside the page's but apart from its
// globals: connects to the host over the web channel and carries the page's
// messages to it, each with its document's origin, which the host checks.
// The page's world reaches this one only through DOM events on the document
// (see webview_shim.js); strings cross between worlds.
function TessaloomBridge() {
  'use strict';
  var origin = window.location.origin;
  var queue = [];
  var bridge = null;

  function announce() { document.dispatchEvent(new CustomEvent('tessaloom:bridge-ready')); }

  document.addEventListener('tessaloom:message', function (event) {
    var text = typeof event.detail === 'string' ? event.detail : '';
    if (bridge) bridge.postMessage(origin, text); else queue.push(text);
  });
  // Whichever of the two worlds' scripts runs second completes the handshake.
  document.addEventListener('tessaloom:shim-ready', announce);
  announce();

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.tessaloomBridge;
    var pending = queue;
    queue = [];
    for (var i = 0; i < pending.length; i++) bridge.postMessage(origin, pending[i]);
  });
}
