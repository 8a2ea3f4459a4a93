// A module worker that fetches one of the application's files.
const response = await fetch('../data/info.json');
postMessage(response.status + ':' + (await response.text()).trim());
