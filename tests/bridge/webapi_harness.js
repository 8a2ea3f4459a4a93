// Runs the window.web script in pages made for the purpose and reports what each
// case did, for WebAPIGeneratorTest.
//
//   node webapi_harness.js SCRIPT CASES
//
// SCRIPT is the generated script; CASES a JSON array of {call, reply}. Each case
// gets a fresh page (its own global object, which is also `window`) whose
// window.chrome.webview records what is posted. In that page the script runs,
// then `call` (its completion value is awaited as a Promise), then `reply`, the
// host's part, with ID set to the callbackId of the first JSON request posted.
// The page also has dispatchMessage(data), which hands a web message to the
// listeners the script added, and reinject(), which runs the script again.
//
// Prints a JSON array with, per case: posted (the messages, in order),
// outcome ("resolved <JSON of the value>", "rejected <name>: <message>",
// "pending", or "threw ..." when the call or reply raised an error) and left
// (the callback properties still on window, sorted).
"use strict";

const fs = require("fs");
const vm = require("vm");

const script = fs.readFileSync(process.argv[2], "utf8");
const cases = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));

const PAGE_SETUP = `
var window = globalThis;
window.chrome = {
  webview: {
    postMessage(message) { host.posted.push(typeof message === "string" ? message : "<" + typeof message + ">"); },
    addEventListener(type, listener) { host.listeners.push({ type, listener }); }
  }
};
function dispatchMessage(data) {
  for (const entry of host.listeners) if (entry.type === "message") entry.listener({ data });
}
function reinject() { host.reinject(); }
`;

function describeError(error) {
  return error && error.name !== undefined ? `${error.name}: ${error.message}` : String(error);
}

function describeValue(value) {
  const text = JSON.stringify(value);
  return text === undefined ? "undefined" : text;
}

function nextTurn() {
  return new Promise((resolve) => setImmediate(resolve));
}

async function runCase(testCase) {
  const host = { posted: [], listeners: [] };
  const page = vm.createContext({ host });
  host.reinject = () => vm.runInContext(script, page, { filename: "webapi.js" });
  vm.runInContext(PAGE_SETUP, page);
  host.reinject();

  let outcome = "pending";
  try {
    const result = vm.runInContext(testCase.call, page, { filename: "call.js" });
    Promise.resolve(result).then(
      (value) => { outcome = "resolved " + describeValue(value); },
      (error) => { outcome = "rejected " + describeError(error); });
  } catch (error) {
    outcome = "threw " + describeError(error);
  }
  // Let a Promise settle that the call settled at once before the reply runs.
  await nextTurn();

  if (testCase.reply) {
    const request = host.posted.map((text) => { try { return JSON.parse(text); } catch { return null; } })
                               .find((message) => message && message.callbackId);
    page.ID = request ? request.callbackId : undefined;
    try {
      vm.runInContext(testCase.reply, page, { filename: "reply.js" });
    } catch (error) {
      outcome = "threw in reply " + describeError(error);
    }
    await nextTurn();
    await nextTurn();
  }

  const left = vm.runInContext("Object.keys(window)", page)
                 .filter((name) => name !== "web" && name.startsWith("web")).sort();
  return { posted: host.posted, outcome, left };
}

(async () => {
  const results = [];
  for (const testCase of cases) results.push(await runCase(testCase));
  process.stdout.write(JSON.stringify(results));
})().catch((error) => {
  process.stderr.write(describeError(error) + "\n");
  process.exit(1);
});
