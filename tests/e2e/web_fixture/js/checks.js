// Uses the web platform on the application's own files as a page author
// would and reports each result as a "REPORT key=value" console line. Its
// arguments: the address of the test's HTTP server (another origin), and
// "remote" to leave for a page of that server at the end.
(async function () {
  'use strict';
  function report(key, value) { console.log('REPORT ' + key + '=' + value); }
  async function status(url, init) {
    try {
      const response = await fetch(url, init);
      return response.status + ':' + (await response.text()).trim();
    } catch (e) {
      return 'error';
    }
  }

  const args = await window.web.app.getCmdArgs();
  const server = args[1];
  report('bridge', typeof qt + ',' + typeof window.web.files.fileExists + ',' + args.length);

  report('fetchJson', await status('data/info.json'));
  report('fetchEncrypted', await status('secret.json'));
  report('fetchMissing', await status('missing.json'));
  report('space', await status('my page.html'));
  report('nonAscii', await status('données.json'));
  report('webServer', await status('https://web.server/beside.txt'));
  report('climb', await status('https://web.server/..%2Foutside.txt'));

  const range = await fetch('add.wasm', { headers: { Range: 'bytes=0-3' } });
  report('range', range.status + ':' + (await range.arrayBuffer()).byteLength);
  const wasm = await WebAssembly.instantiateStreaming(fetch('add.wasm'));
  report('wasm', wasm.instance.exports.add(2, 3));

  const worker = new Worker('js/worker.mjs', { type: 'module' });
  report('worker', await new Promise((resolve) => {
    worker.onmessage = (event) => resolve(event.data);
    worker.onerror = () => resolve('error');
  }));

  try {
    await navigator.serviceWorker.register('sw.js');
    const registration = await navigator.serviceWorker.ready;
    const cached = await caches.match('data/info.json');
    report('serviceWorker', (registration.active ? 'active' : 'none') + ',' + (cached ? cached.status : 'uncached'));
  } catch (e) {
    report('serviceWorker', 'error ' + e.message);
  }

  const visits = Number(localStorage.getItem('visits') || 0);
  report('visits', visits);
  localStorage.setItem('visits', String(visits + 1));

  // A frame of another origin tries to read the application's files.
  report('frame', await new Promise((resolve) => {
    window.addEventListener('message', (event) => resolve(event.data));
    const frame = document.createElement('iframe');
    frame.src = server + '/frame.html';
    document.body.appendChild(frame);
  }));

  report('done', true);
  if (args[2] === 'remote') location.href = server + '/remote.html';
})();
