// Runs in the host's own script world, beside the page's but apart from its
// globals: connects to the host over the web channel and carries the page's
// messages to it. The page's world reaches this one only through DOM events
// on the document (see webview_shim.js); strings cross between worlds.
function TessaloomBridge(appOrigins) {
  'use strict';
  if (appOrigins.indexOf(window.location.origin) < 0) return;
  var queue = [];
  var bridge = null;

  function announce() { document.dispatchEvent(new CustomEvent('tessaloom:bridge-ready')); }

  document.addEventListener('tessaloom:message', function (event) {
    var text = typeof event.detail === 'string' ? event.detail : '';
    if (bridge) bridge.postMessage(text); else queue.push(text);
  });
  // Whichever of the two worlds' scripts runs second completes the handshake.
  document.addEventListener('tessaloom:shim-ready', announce);
  announce();

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.tessaloomBridge;
    var pending = queue;
    queue = [];
    for (var i = 0; i < pending.length; i++) bridge.postMessage(pending[i]);
  });
}
