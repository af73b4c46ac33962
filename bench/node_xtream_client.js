// The film list through the Node client @iptv/xtream-api, for bench_from_outside.
//   NODE_PATH=build/node/node_modules node bench/node_xtream_client.js BASE USER PASS RUNS
// Prints the number of films and the milliseconds of each getMovies() call, from the call to its
// answer, on one client (its first call also asks for the profile, as the library does).
'use strict';
const { Xtream } = require('@iptv/xtream-api');

async function main() {
  const [url, username, password, runsText] = process.argv.slice(2);
  const runs = Number(runsText || 5);
  const xtream = new Xtream({ url, username, password });
  const times = [];
  let count = 0;
  for (let i = 0; i < runs; ++i) {
    const started = process.hrtime.bigint();
    const movies = await xtream.getMovies();
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    count = movies.length;
  }
  console.log(`${count} ${times.map((t) => t.toFixed(3)).join(' ')}`);
}

main().catch((error) => {
  console.error(String((error && error.stack) || error));
  process.exit(1);
});
