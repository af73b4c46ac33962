// The Node XMLTV parser @iptv/xmltv on a guide file, for bench_xmltv.
//   NODE_PATH=build/node/node_modules node bench/node_xmltv_parse.js FILE RUNS
// Prints the number of programmes and the milliseconds of each parseXmltv() call on the file's text
// (read once before timing; the parse alone is timed).
'use strict';
const fs = require('fs');
const { parseXmltv } = require('@iptv/xmltv');

const [file, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const text = fs.readFileSync(file, 'utf8');
const times = [];
let count = 0;
for (let i = 0; i < runs; ++i) {
  const started = process.hrtime.bigint();
  const guide = parseXmltv(text);
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
  count = (guide.programmes || []).length;
}
console.log(`${count} ${times.map((t) => t.toFixed(1)).join(' ')}`);
