// Calls the page API as a page author would and reports what each Promise
// settles to as "REPORT key=value" console lines. Its arguments: the address
// of the test's HTTP server, a scratch folder, and "stall" for the stalled
// download, "native" for the registry, shell and system functions, "window"
// for the window's size and state, "menus" for a menu bar, or "styles" for a
// style change, instead of the tour of the API.
(async function () {
  'use strict';
  function report(key, value) { console.log('REPORT ' + key + '=' + JSON.stringify(value)); }
  async function settle(key, promise) {
    try { report(key, await promise); } catch (e) { report(key, 'rejected: ' + e.message); }
  }
  const args = await window.web.app.getCmdArgs();
  const server = args[1];
  const folder = args[2];
  const note = folder + '/note.txt';

  if (args[3] === 'stall') {
    // A download from a server that never answers, and a timer that keeps
    // reporting the time while it is pending: its lines reach the host's
    // output only while the host's UI thread is free.
    window.web.files.downloadFromUrl({ url: server + '/stall', filePath: folder + '/stalled.bin', timeout: 600000 })
      .then((result) => report('stalled', result), (e) => report('stalled', 'rejected: ' + e.message));
    let ticks = 0;
    setInterval(() => { ticks += 1; report('tick' + ticks, Date.now()); }, 50);
    return;
  }

  if (args[3] === 'menus') {
    // A menu bar the page builds, and its click.
    window.web.events.onAppMenuItemClick = function (id) { report('clicked', id); };
    await settle('createMenu', window.web.appMenu.createMenu({ items: JSON.stringify([{ id: 7, caption: 'Go' }]) }));
    await settle('again', window.web.appMenu.createMenu({ items: JSON.stringify([{ id: 8, caption: 'More' }]) }));
    report('done', true);
    return;
  }

  if (args.indexOf('--STYLE') >= 0) {
    // The instance a style change started: it reports what it got and ends.
    report('restarted', { style: await window.web.styles.getStyle(), address: location.href });
    window.web.app.close();
    return;
  }

  if (args[3] === 'styles') {
    // The styles a page can choose; an unknown one changes nothing, a known
    // one restarts the program with it.
    await settle('styles', window.web.styles.listStyles());
    await settle('unknownStyle', window.web.styles.setStyle('NoSuchStyle'));
    await settle('stillHere', window.web.styles.getStyle());
    await settle('glossy', window.web.styles.setStyle('glossy'));
    return;
  }

  if (args[3] === 'window') {
    // The window's size and state as the page steers them.
    const size = () => window.web.window.getSize();
    const before = await size();
    report('sizeBefore', before);
    await settle('setWidth', window.web.window.setSize({ width: 700 }));
    report('sizeAfterWidth', await size());
    await settle('setFraction', window.web.window.setSize({ width: 10.5 }));
    report('sizeAfterFraction', await size());
    await settle('enterFull', window.web.app.enterFullScreen());
    await settle('isFull', window.web.app.isFullScreen());
    await settle('exitFull', window.web.app.exitFullScreen());
    await settle('isFullAfter', window.web.app.isFullScreen());
    report('sizeAfterFull', await size());
    await settle('stateAfterFull', window.web.window.getState());
    await settle('stateName', window.web.window.setState({ state: 'Maximized' }));
    await settle('state', window.web.window.getState());
    report('done', true);
    return;
  }

  if (args[3] === 'native') {
    // The registry, the shell and the system information, as a page uses them.
    const key = 'Software\\TessaloomTest\\Deep\\Key';
    await settle('regWrite', window.web.registry.writeValue({ keyPath: key, valueName: 'Greeting', value: 'h\u00e9llo\r\nw\u00f6rld\rend' }));
    await settle('regRead', window.web.registry.readValue({ keyPath: key.toUpperCase(), valueName: 'GREETING' }));
    await settle('regExists', window.web.registry.keyExists({ keyPath: key }));
    await settle('regDelete', window.web.registry.deleteKey({ keyPath: 'Software\\TessaloomTest' }));
    await settle('regExistsAfter', window.web.registry.keyExists({ keyPath: key }));
    // Backslash, both quotes and CR LF must reach the page as the command wrote them.
    await settle('shell', window.web.shell.command({ command: "printf 'back\\\\slash \"double\" '\\''single'\\''\\r\\n'" }));
    await settle('shellExit', window.web.shell.command({ command: 'exit 255' }));
    const info = await window.web.system.getSysInfo().catch((e) => ({ error: e.message }));
    report('sysInfoKeys', Object.keys(info).length);
    report('sysInfoUser', info.userName);
    await settle('notification', window.web.system.notification({ name: 'n1', title: 'Hello', message: 'World' }));
    await settle('openFile', window.web.dialogs.openFile({ title: 'Pick a file' }));
    await settle('saveFile', window.web.dialogs.saveFile({ title: 'Save it' }));
    report('done', true);
    return;
  }

  await settle('write', window.web.files.writeTextFile({ filePath: note, contents: 'h\u00e9llo\r\nw\u00f6rld' }));
  await settle('read', window.web.files.readTextFile({ filePath: note }));
  await settle('size', window.web.files.fileSize({ filePath: note }));
  await settle('list', window.web.directory.listFiles({ dirPath: folder, fileMask: '*.txt' }));
  await settle('download', window.web.files.downloadFromUrl({ url: server + '/hello', filePath: folder + '/hello.bin' }));
  await settle('downloadMissing', window.web.files.downloadFromUrl({ url: server + '/missing', filePath: folder + '/missing.bin' }));
  await settle('base64', window.web.files.fetchToBase64(server + '/hello'));
  await settle('setVar', window.web.variables.setVar('colour', 'teal'));
  await settle('getVar', window.web.variables.getVar('colour'));
  await settle('delete', window.web.files.deleteFile({ filePath: note }));
  await settle('existsAfterDelete', window.web.files.fileExists({ filePath: note }));
  await settle('tempDir', window.web.directory.getTempDir());
  report('done', true);
})();
