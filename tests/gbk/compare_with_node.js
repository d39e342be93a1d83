// Compares the program's code page 936 with Node's own GBK decoder (ICU), which maps every code
// as Windows does, the Private Use Area included. Runs the dump tool named on the command line
// (after the program that runs it, for a Windows build under Wine).
'use strict';
const { execFileSync } = require('node:child_process');
const test = require('node:test');
const assert = require('node:assert');

const dump = execFileSync(process.argv[2], process.argv.slice(3), { maxBuffer: 64 << 20 })
  .toString().trim().split('\n').map((line) => line.trimEnd());
const decoder = new TextDecoder('gbk');

test('every code decodes as Windows decodes it, and every mapped code comes back', () => {
  const wrong = [];
  let mapped = 0;
  for (const line of dump) {
    const [hex, units, back] = line.split(' ');
    const bytes = Uint8Array.from(hex.match(/../g).map((b) => parseInt(b, 16)));
    const theirs = decoder.decode(bytes);
    const ours = units ? String.fromCharCode(...units.split(',').map((u) => parseInt(u, 16))) : '';
    const rejected = theirs.startsWith('\uFFFD');
    // A code the reference rejects is "?" here (a trail byte that is ASCII stays itself there).
    const expected = rejected ? '?' + theirs.slice(1) : theirs;
    if (ours !== expected && !(rejected && ours === '?')) wrong.push(`${hex}: ours ${JSON.stringify(ours)} reference ${JSON.stringify(theirs)}`);
    if (!rejected) {
      mapped += 1;
      if (back !== '1') wrong.push(`${hex}: does not come back from UTF-16`);
    }
  }
  assert.deepStrictEqual(wrong.slice(0, 40), [], `${wrong.length} codes differ`);
  assert.ok(mapped > 23000, `only ${mapped} codes mapped`);
});
