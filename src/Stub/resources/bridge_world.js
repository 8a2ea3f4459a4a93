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

  // The replies that came back with a message go to the page's world, in
  // order: scripts to be run there, large replies as the call they make.
  // Texts cross between the worlds as they are; only the small list of a
  // call is copied.
  function send(text, inlineReplies) {
    bridge.postMessage(origin, text, inlineReplies, function (replies) {
      if (!Array.isArray(replies)) return;
      for (var i = 0; i < replies.length; i++) {
        var reply = Array.isArray(replies[i]) ? replies[i] : String(replies[i]);
        document.dispatchEvent(new CustomEvent('tessaloom:reply', { detail: reply }));
      }
    });
  }

  function forwardPart(part) {
    document.dispatchEvent(new CustomEvent('tessaloom:reply-part', { detail: String(part) }));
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
    // The pieces of long reply texts, sent ahead of the message's answer.
    bridge.replyPart.connect(forwardPart);
    var pending = queue;
    queue = [];
    for (var i = 0; i < pending.length; i++) send(pending[i][0], pending[i][1]);
  });
}
