#pragma once

#include "core/xtream/catalogue_parser.h"

#include <cstddef>
#include <cstdint>

// Runs one list parser over arbitrary bytes and reads every field of what comes out; the only
// exception allowed is the one that reports a broken body.
inline int fuzzCatalogue(EntryList (*parser)(const ParsePayload&), const std::uint8_t* data, std::size_t size) {
    ParsePayload payload;
    payload.body = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    payload.categories.insert(QStringLiteral("1"), QStringLiteral("One"));
    payload.base = QStringLiteral("http://fuzz.example:8080");
    payload.username = QStringLiteral("u/ser");
    payload.password = QStringLiteral("p%w");
    EntryList entries;
    try {
        entries = parser(payload);
    } catch (const ListSyntaxError&) {
        return 0; // a broken body is reported, not parsed
    }
    for (const Entry& e : entries) {
        volatile qsizetype sink = e.name().size() + e.nameLower().size() + e.url().size() + e.logo().size() +
                                  e.group().size() + e.tvgId().size() + e.seriesId().size() +
                                  e.streamId().size() + e.uid().size();
        (void)sink;
    }
    return 0;
}
