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

  // The reply scripts that came back with a message go to the page's world
  // to be run there, in order.
  function send(text, inlineReplies) {
    bridge.postMessage(origin, text, inlineReplies, function (scripts) {
      if (!Array.isArray(scripts)) return;
      for (var i = 0; i < scripts.length; i++)
        document.dispatchEvent(new CustomEvent('tessaloom:reply', { detail: String(scripts[i]) }));
    });
  }

  function forward(event, inlineReplies) {
    var text = typeof event.detail === 'string' ? event.detail : '';
    if (bridge) send(text, inlineReplies); else queue.push([text, inlineReplies]);
  }

  // The page's world says whether it can run reply scripts itself; a page
  // whose content security policy forbids that gets them run by the host.
  document.addEventListener('tessaloom:message', function (event) { forward(event, false); });
  document.addEventListener('tessaloom:message-inline', function (event) { forward(event, true); });
  // Whichever of the two worlds' scripts runs second completes the handshake.
  document.addEventListener('tessaloom:shim-ready', announce);
  announce();

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.tessaloomBridge;
    var pending = queue;
    queue = [];
    for (var i = 0; i < pending.length; i++) send(pending[i][0], pending[i][1]);
  });
}
