/*
 * Takes a test from guide bytes, or from the relative path of a sample, to rows held in memory.
 * parseFile reads the sample and passes its bytes to parse, which imports them and then drains the
 * spill file's reader into Result::rows in the order the reader gives them. A sample that cannot
 * be opened becomes an empty body here, so the failure shows up only in what the import makes of
 * it.
 */
#pragma once

// Guides read through the whole import path (unpacking, parsing, merging, spilling) and collected
// back into plain records that tests can compare.

#include "core/xmltv/guide_import.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace guide_samples {

inline QString sample(const QString& relative) {
    return QStringLiteral(KESTROVA_SHARED_DATA "/xmltv/") + relative;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Row {
    std::string channel;
    qint64 start = 0;
    qint64 stop = 0;
    std::string title, subTitle, description, categories, episode, icon, catchupId;
};

struct Result {
    std::shared_ptr<xmltv::ParsedGuide> guide;
    std::vector<Row> rows;
};

inline Result parse(std::string_view body, std::string_view language = "en", qint64 keepAfter = 0) {
    Result r;
    r.guide = xmltv::importBody(body, language, keepAfter);
    xmltv::SpillFile::Reader reader(*r.guide->programmes);
    Row row;
    std::string_view t[xmltv::SpillFile::textCount];
    while (reader.next(row.start, row.stop, t)) {
        // The texts are copied by position into strings the row owns.
        row.channel = t[0];
        row.title = t[1];
        row.subTitle = t[2];
        row.description = t[3];
        row.categories = t[4];
        row.episode = t[5];
        row.icon = t[6];
        row.catchupId = t[7];
        r.rows.push_back(row);
    }
    return r;
}

inline Result parseFile(const QString& relative, std::string_view language = "en") {
    // Kept in a variable because parse only gets a view of these bytes.
    const QByteArray bytes = readFile(sample(relative));
    return parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), language);
}

} // namespace guide_samples
