/*
 * Gives the playlist tests a way into the parser's classification and extension rules, and loads
 * the sample playlists from disk. The samples are read on the first call and the same list is
 * handed to later callers.
 */
#pragma once

#include "core/m3u/m3u_parser.h"

// The parser's classification rules, for tests.
struct M3uParserTestAccess {
    static Kind classify(QStringView address, QStringView group) { return M3uParser::_classify(address, group); }
    static QString extOf(QStringView address) { return M3uParser::_extOf(address); }
};

#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>

struct RealPlaylist {
    QString path;
    bool readable = false;
    QString text;
};

// The real playlists among the shared samples, read once per test program.
inline const QList<RealPlaylist>& realPlaylists() {
    static const QList<RealPlaylist> playlists = [] {
        QList<RealPlaylist> found;
        QDirIterator it(QStringLiteral(KESTROVA_SHARED_DATA "/m3u"),
                        {QStringLiteral("*.m3u"), QStringLiteral("*.m3u8")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            RealPlaylist playlist;
            playlist.path = it.next();
            QFile file(playlist.path);
            // A file that cannot be opened still joins the list, with empty text, so that the
            // tests can fail with its path instead of passing over it.
            playlist.readable = file.open(QIODevice::ReadOnly);
            playlist.text = QString::fromUtf8(file.readAll());
            found.append(playlist);
        }
        return found;
    }();
    return playlists;
}
