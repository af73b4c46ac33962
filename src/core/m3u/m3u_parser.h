#pragma once

#include "core/xtream/models.h"

#include <QString>
#include <QStringView>

#include <initializer_list>

// Turns an extended M3U playlist into a library, sorting each item into live channels, films or
// series by its address, group and file extension. Never fails on content: unusable lines are
// skipped. Pure; safe on any thread.
class M3uParser {
public:
    static Library parse(const QString& text);

private:
    friend struct M3uParserTestAccess;
    static Kind _classify(QStringView address, QStringView group);
    // The lower-case file extension of an address, or "".
    static QString _extOf(QStringView address);
    static bool _containsAny(QStringView text, std::initializer_list<QStringView> words);
};
