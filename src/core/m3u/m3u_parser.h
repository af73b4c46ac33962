#pragma once

#include "core/xtream/models.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

#include <initializer_list>

// Turns an extended M3U playlist into a library, sorting each item into live channels, films or
// series by its address, group and file extension. Never fails on content: unusable lines are
// skipped. Pure; safe on any thread.
// What a playlist says about its programme guide, beside the entries `parse` gives.
struct M3uGuideHints {
    // Every address of the header's url-tvg, x-tvg-url and tvg-url (comma- or space-separated), in order.
    QStringList guideUrls;
    // The header's tvg-shift, in hours.
    std::optional<double> shiftHours;
    struct Channel {
        QString tvgName;
        std::optional<double> shiftHours;
    };
    // By the entry's address (its uid); only entries that give a tvg-name or a tvg-shift.
    QHash<QString, Channel> channels;
};

class M3uParser {
public:
    static Library parse(const QString& text);
    // A second, separate pass: most playlists are loaded without anyone asking for a guide.
    static M3uGuideHints guideHints(const QString& text);

private:
    friend struct M3uParserTestAccess;
    static Kind _classify(QStringView address, QStringView group);
    // The lower-case file extension of an address, or "".
    static QString _extOf(QStringView address);
    static bool _containsAny(QStringView text, std::initializer_list<QStringView> words);
};
