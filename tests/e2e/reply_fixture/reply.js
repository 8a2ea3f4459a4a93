// Reads a large text file and a large folder listing, each alongside a small
// answer, and reports what the callbacks received as "REPORT key=value"
// console lines. Arguments: a scratch folder holding big.txt and many/, and
// "strict" to do it on strict.html, whose policy forbids compiling scripts.
(async function () {
  'use strict';
  function report(key, value) { console.log('REPORT ' + key + '=' + JSON.stringify(value)); }
  // FNV-1a over the UTF-16 units.
  function hash(text) {
    let h = 0x811c9dc5;
    for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193) >>> 0;
    return h;
  }
  const args = await window.web.app.getCmdArgs();
  const folder = args[1];
  const strict = location.pathname.endsWith('/strict.html');
  if (args[2] === 'strict' && !strict) {
    location.href = 'strict.html';
    return;
  }
  let compiles = true;
  try { (0, eval)('0'); } catch (e) { compiles = false; }
  report('compiles', compiles);

  const order = [];
  const noted = (name) => (value) => { order.push(name); return value; };
  const [text, exists, list] = await Promise.all([
    window.web.files.readTextFile({ filePath: folder + '/big.txt' }).then(noted('text')),
    window.web.files.fileExists({ filePath: folder + '/big.txt' }).then(noted('exists')),
    window.web.directory.listFiles({ dirPath: folder + '/many', fileMask: '*.txt' }).then(noted('list')),
  ]);
  report('order', order);
  report('exists', exists);
  report('length', text.length);
  report('hash', hash(text));
  report('seam', text.slice(1048570, 1048582));
  report('end', text.slice(-12));
  report('listed', Array.isArray(list) ? list.length : typeof list);
  report('listHash', hash(JSON.stringify(list.slice().sort())));
  report('done', true);
})();
