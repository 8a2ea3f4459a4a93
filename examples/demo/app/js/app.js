// Reads the package facts from data/info.json (served from memory) and lists them.
(function () {
  'use strict';
  const status = document.getElementById('status');
  const facts = document.getElementById('facts');

  function show(name, value) {
    const dt = document.createElement('dt');
    dt.textContent = name;
    const dd = document.createElement('dd');
    dd.textContent = value;
    facts.append(dt, dd);
  }

  const request = new XMLHttpRequest();
  request.open('GET', 'data/info.json');
  request.onload = function () {
    try {
      const info = JSON.parse(request.responseText);
      Object.keys(info).forEach(function (key) { show(key, String(info[key])); });
      status.textContent = 'Ready.';
    } catch (e) {
      status.textContent = 'Could not read data/info.json: ' + e.message;
    }
  };
  request.onerror = function () { status.textContent = 'Could not load data/info.json.'; };
  request.send();
})();
