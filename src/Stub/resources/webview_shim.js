// Gives the page the host's message channel, window.chrome.webview, before
// any of its own scripts run. The channel itself lives in the host's script
// world (bridge_world.js); messages reach it as DOM events on the document,
// and the replies that come back with them are run here. Messages posted
// before that world is listening wait here, in order.
(function () {
  'use strict';
  // Taken now, so that nothing the page later defines can divert messages.
  var doc = document;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var NewEvent = CustomEvent;
  var evaluate = window.eval;  // called indirectly: in the global scope, as the host's scripts run
  var evaluationForbidden = false;
  var queue = [];
  var ready = false;

  // A content security policy without 'unsafe-eval' forbids running reply
  // scripts here; once it has, the host runs them instead. While the document
  // is still being parsed, a policy may yet arrive with it: the host runs
  // those replies too.
  function canEvaluate() {
    if (evaluationForbidden || doc.readyState === 'loading') return false;
    try {
      evaluate('0');
      return true;
    } catch (e) {
      evaluationForbidden = true;
      return false;
    }
  }

  function deliver(text) {
    var type = canEvaluate() ? 'tessaloom:message-inline' : 'tessaloom:message';
    dispatch.call(doc, new NewEvent(type, { detail: text }));
  }

  // Most replies are "window.<callback>(<arguments>);" with arguments that
  // read the same as JSON: those are called without compiling a script.
  var replyForm = /^window\.([A-Za-z_$][\w$]*)\(([\s\S]*)\);$/;
  var parseJson = JSON.parse;
  var apply = Function.prototype.apply;
  function runReply(script) {
    var call = replyForm.exec(script);
    if (call && call[2].indexOf('__proto__') < 0) {
      var args;
      try {
        args = parseJson('[' + call[2] + ']');
      } catch (e) {
        args = null;
      }
      if (args) {
        var callback = window[call[1]];
        if (typeof callback === 'function') apply.call(callback, window, args);
        return;
      }
    }
    evaluate(script);
  }

  // A large reply comes as the call it makes: [callback, [kind, value]...],
  // each argument a text ("t"), a JSON value's text ("j") or the next pieces
  // of a long text, sent ahead ("p", how many). The callback gets the values
  // the reply script would have given it, with no script compiled.
  var isArray = Array.isArray;
  var join = Array.prototype.join;
  var splice = Array.prototype.splice;
  var parts = [];
  function argumentOf(argument) {
    if (argument[0] === 't') return argument[1];
    if (argument[0] === 'j') return parseJson(argument[1]);
    return join.call(splice.call(parts, 0, argument[1]), '');
  }
  function runCall(call) {
    var args = [];
    for (var i = 1; i < call.length; i++) args[i - 1] = argumentOf(call[i]);
    var callback = window[call[0]];
    if (typeof callback === 'function') apply.call(callback, window, args);
  }

  doc.addEventListener('tessaloom:reply-part', function (event) {
    if (typeof event.detail === 'string') parts[parts.length] = event.detail;
  });

  doc.addEventListener('tessaloom:reply', function (event) {
    var reply = event.detail;
    try {
      if (typeof reply === 'string') runReply(reply);
      else if (isArray(reply)) runCall(reply);
    } catch (e) {
      // As with a script the host runs itself: a failing reply stops nothing else.
    }
  });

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
