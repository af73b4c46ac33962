// Baseline for bench_load: JSON.parse of a film list plus the same field mapping, in Node.js.
//   bench_load --write-json=/tmp/films.json && node bench/node_baseline.js /tmp/films.json
'use strict';
const fs = require('fs');

const file = process.argv[2];
const runs = Number(process.argv[3] || 9);
const body = fs.readFileSync(file, 'utf8');
const categoriesBody = fs.readFileSync(file + '.categories.json', 'utf8');
const base = 'http://127.0.0.1:8470', user = 'bench', pass = 'bench';

const flex = (v) => (v === undefined || v === null ? '' : String(v));
const rating = (v) => {
  if (v === undefined || v === null) return 0;
  if (typeof v === 'number') return v;
  const n = Number(String(v).trim());
  return Number.isFinite(n) && String(v).trim() !== '' ? n : 0;
};
const added = (v) => {
  if (v === undefined || v === null) return 0;
  if (typeof v === 'number') return Math.trunc(v);
  const t = String(v).trim();
  if (t === '') return 0;
  if (/^-?\d+$/.test(t)) return Number(t);
  const ms = Date.parse(t.replace(' ', 'T'));
  return Number.isFinite(ms) ? Math.trunc(ms / 1000) : 0;
};

function run() {
  const categories = new Map();
  for (const c of JSON.parse(categoriesBody)) categories.set(flex(c.category_id), flex(c.category_name));
  const list = JSON.parse(body);
  const entries = [];
  if (!Array.isArray(list)) return entries;
  for (const r of list) {
    if (r === null || typeof r !== 'object') continue;
    const id = flex(r.stream_id);
    if (id === '') continue;
    const ext = r.container_extension === undefined || r.container_extension === null ? 'mp4' : flex(r.container_extension);
    const name = flex(r.name);
    entries.push({
      name, nameLower: name.toLowerCase(), kind: 'movie',
      url: base + '/movie/' + user + '/' + pass + '/' + id + '.' + ext,
      logo: flex(r.stream_icon), group: categories.get(flex(r.category_id)) || '',
      tvgId: '', seriesId: '', streamId: id, rating: rating(r.rating), added: added(r.added),
    });
  }
  return entries;
}

const times = [];
let count = 0;
for (let i = 0; i < runs; ++i) {
  const t0 = process.hrtime.bigint();
  count = run().length;
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
console.log(`node ${process.version}: ${count} entries, median ${times[Math.floor(times.length / 2)].toFixed(1)} ms ` +
            `(min ${times[0].toFixed(1)}, max ${times[times.length - 1].toFixed(1)}) over ${runs} runs`);
