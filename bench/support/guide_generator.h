#pragma once

#include <QString>
#include <QtGlobal>

// Realistic XMLTV guides for benchmarks, written straight to disk (a gigabyte never sits in memory):
// channels with two display names and an icon, programmes back to back of 30 to 90 minutes with a
// title, a description and a category (about 290 bytes each), grouped by channel as grabbers write them.
namespace benchgen {

// Start of every generated guide (a fixed Monday, 00:00 UTC), so files can be reused across runs.
constexpr qint64 kGuideStart = 1767571200; // 2026-01-05

// Writes `channels` channels over `days` days to `path` (plain) and, with `gzipPath`, gzipped too.
// Returns the number of programmes.
qint64 writeGuide(const QString& path, int channels, int days, const QString& gzipPath = QString());

// The id of generated channel i (0-based).
QString guideChannelId(int i);

} // namespace benchgen
