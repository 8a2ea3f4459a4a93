// A module script that loads another module on demand.
const { answer } = await import('./lib.mjs');
console.log('REPORT module=' + answer);
