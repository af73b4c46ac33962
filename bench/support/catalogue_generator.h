#pragma once

#include "core/xtream/models.h"

#include <QByteArray>

// Realistic, loosely typed provider data for benchmarks: numbers as texts, nulls, "N/A" ratings,
// date-time "added" values, long poster addresses, a few hundred shared category names.
namespace benchgen {

// Provider answers as the service sends them (JSON bytes).
QByteArray liveStreamsJson(int count, unsigned seed = 1);
QByteArray vodStreamsJson(int count, unsigned seed = 2);
QByteArray seriesJson(int count, unsigned seed = 3);
QByteArray categoriesJson(Kind kind, unsigned seed = 4);

// Entries as the parsers would produce them from the answers above.
EntryList movieEntries(int count, unsigned seed = 2);
EntryList liveEntries(int count, unsigned seed = 1);
EntryList seriesEntries(int count, unsigned seed = 3);

// An M3U playlist of `count` entries (live, films and series addresses mixed).
QByteArray m3uPlaylist(int count, unsigned seed = 5);

} // namespace benchgen
