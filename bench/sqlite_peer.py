#!/usr/bin/env python3
"""Python's sqlite3 module writing and reading the film section that bench_store writes, for comparison.

    sqlite_peer.py ROWS.json DB --serve        (bench_store drives it: one line per command on stdin)
    sqlite_peer.py ROWS.json DB [REPETITIONS]  (on its own: medians of each operation)

ROWS.json holds [name, url, logo, grp, tvg_id, series_id, stream_id, rating, added] per row, in order
(bench_store --write-rows=ROWS.json writes them). DB gets the store's library table and index when it
lacks them. A save is what the store does: one transaction that deletes the
section and inserts every row with executemany; a read fetches the section ordered by ord. In
--serve mode, "save" and "read" each answer "<wall seconds> <CPU seconds> <rows>" and "quit" ends.
"""
import json
import sqlite3
import statistics
import sys
import time

PROFILE = 1
KIND = "movie"
DELETE = "DELETE FROM library WHERE profile_id = ? AND kind = ?"
INSERT = ("INSERT INTO library (profile_id, kind, ord, name, url, logo, grp, tvg_id, series_id, stream_id, "
          "rating, added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
TABLE = ("CREATE TABLE IF NOT EXISTS library (profile_id INTEGER, kind TEXT, ord INTEGER, name TEXT, url TEXT, "
         "logo TEXT, grp TEXT, tvg_id TEXT, series_id TEXT, stream_id TEXT, rating REAL, added INTEGER)")
INDEX = "CREATE INDEX IF NOT EXISTS idx_lib ON library (profile_id, kind, ord)"
SELECT = ("SELECT name, url, logo, grp, tvg_id, series_id, stream_id, rating, added FROM library "
          "WHERE profile_id = ? AND kind = ? ORDER BY ord")


def connect(path):
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA synchronous=NORMAL")
    db.execute(TABLE)
    db.execute(INDEX)
    return db


def save(db, params):
    db.execute("BEGIN IMMEDIATE")
    db.execute(DELETE, (PROFILE, KIND))
    db.executemany(INSERT, params)
    db.execute("COMMIT")
    return len(params)


def read(db, _params):
    return len(db.execute(SELECT, (PROFILE, KIND)).fetchall())


def timed(operation, db, params):
    wall, cpu = time.perf_counter(), time.process_time()
    count = operation(db, params)
    return time.perf_counter() - wall, time.process_time() - cpu, count


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        rows = json.load(f)
    # The rows are ready before any clock starts, as the texts are for the bare C baseline.
    params = [(PROFILE, KIND, ord_, *row) for ord_, row in enumerate(rows)]
    db = connect(argv[2])
    operations = {"save": save, "read": read}
    if len(argv) > 3 and argv[3] == "--serve":
        print("ready", flush=True)
        for line in sys.stdin:
            command = line.strip()
            if command == "quit":
                break
            if command not in operations:
                print("error unknown command", flush=True)
                continue
            wall, cpu, count = timed(operations[command], db, params)
            print(f"{wall:.6f} {cpu:.6f} {count}", flush=True)
        return 0
    repetitions = int(argv[3]) if len(argv) > 3 else 9
    save(db, params)
    for name, operation in operations.items():
        walls, cpus = [], []
        for _ in range(repetitions):
            wall, cpu, count = timed(operation, db, params)
            walls.append(wall * 1000)
            cpus.append(cpu * 1000)
        print(f"python {sys.version.split()[0]} sqlite {sqlite3.sqlite_version} {name} {count} rows: "
              f"median {statistics.median(walls):.1f} ms wall, {statistics.median(cpus):.1f} ms CPU "
              f"over {repetitions} runs")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
