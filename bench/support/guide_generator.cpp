/*
 * Streams a synthetic XMLTV guide to disk: a header, the channels, then the programmes channel by
 * channel, gathered in one string that is emptied into the plain file and, if asked for, a gzip
 * copy. Neither the clock nor a random source is used, so equal arguments give equal text. Both
 * parts take their ids from guideChannelId(), which keeps programmes matched to channels.
 */
#include "guide_generator.h"

#include <QDateTime>
#include <QFile>

#include <zlib.h>

#include <cstdio>
#include <string>

namespace benchgen {
namespace {

const char* const kWords[] = {"morning", "news", "world", "report", "live", "kitchen", "stories", "science",
                              "history", "drama", "comedy", "match", "football", "weather", "music", "night",
                              "talk", "journey", "classic", "cinema", "documentary", "kids", "quiz", "studio"};
const char* const kCategories[] = {"News", "Sports", "Movie", "Series", "Kids", "Documentary", "Music", "Talk"};
constexpr int kLengths[] = {30, 45, 60, 60, 90, 45};

// Qt::UTC makes the digits agree with the fixed suffix: kGuideStart becomes "20260105000000
// +0000".
std::string stamp(qint64 t) {
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + " +0000";
}

// The seed wraps as unsigned arithmetic does, so a given seed yields the same phrase each time and
// the index stays below 24.
std::string words(unsigned seed, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += kWords[(seed + unsigned(i) * 7) % (sizeof kWords / sizeof *kWords)];
        seed = seed * 1103515245u + 12345u;
    }
    return out;
}

} // namespace

QString guideChannelId(int i) { return QStringLiteral("channel%1.bench.tv").arg(i); }

qint64 writeGuide(const QString& path, int channels, int days, const QString& gzipPath) {
    std::FILE* plain = std::fopen(QFile::encodeName(path).constData(), "wb");
    gzFile packed = gzipPath.isEmpty() ? nullptr : gzopen(QFile::encodeName(gzipPath).constData(), "wb6");
    std::string out;
    // Text is held back until 4 MiB have gathered; force writes the remainder, which has to happen
    // before the files are closed.
    auto flush = [&](bool force) {
        if (!force && out.size() < (4u << 20))
            return;
        std::fwrite(out.data(), 1, out.size(), plain);
        if (packed)
            gzwrite(packed, out.data(), unsigned(out.size()));
        out.clear();
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"bench generator\">\n";
    for (int c = 0; c < channels; ++c) {
        const std::string id = guideChannelId(c).toStdString();
        out += "  <channel id=\"" + id + "\">\n    <display-name lang=\"en\">Bench Channel " + std::to_string(c) +
               "</display-name>\n    <display-name>BC" + std::to_string(c) + " HD</display-name>\n"
               "    <icon src=\"http://img.bench.tv/logo/" + std::to_string(c) + ".png\"/>\n  </channel>\n";
        flush(false);
    }
    qint64 count = 0;
    const qint64 end = kGuideStart + qint64(days) * 86400;
    for (int c = 0; c < channels; ++c) {
        const std::string id = guideChannelId(c).toStdString();
        unsigned seed = unsigned(c) * 2654435761u;
        // A different first slot shifts neighbouring schedules: channel 0 opens with 30 minutes,
        // channel 1 with 45.
        int k = c % 6;
        // Only the start is compared with end, so the last programme may run over: for one day,
        // channel 0 gets 27 programmes, the last from 23:15 to 00:15.
        for (qint64 t = kGuideStart; t < end; ++k) {
            const qint64 stop = t + kLengths[k % 6] * 60;
            seed = seed * 1664525u + 1013904223u;
            out += "  <programme start=\"" + stamp(t) + "\" stop=\"" + stamp(stop) + "\" channel=\"" + id + "\">\n";
            out += "    <title lang=\"en\">" + words(seed, 3) + "</title>\n";
            out += "    <desc lang=\"en\">" + words(seed >> 5, 5) + " &amp; " + words(seed >> 7, 3) + ".</desc>\n";
            out += "    <category lang=\"en\">";
            out += kCategories[seed % 8];
            out += "</category>\n  </programme>\n";
            ++count;
            t = stop;
            flush(false);
        }
    }
    out += "</tv>\n";
    flush(true);
    std::fclose(plain);
    if (packed)
        gzclose(packed);
    return count;
}

} // namespace benchgen
