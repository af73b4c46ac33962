// Catalogue sections: entries in, entries out, one transaction of prepared inserts per section.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>

#include <array>

namespace {

using store_sql::Statement;

enum Column { cName, cUrl, cLogo, cGroup, cTvgId, cSeriesId, cStreamId, cRating, cAdded };

// The texts of an entry in column order (name to stream_id), as UTF-8. The packed fields come
// through toJson(): Entry's url(), logo(), ... would make every entry of the live catalogue keep
// a QString per field from then on, undoing its compact form.
void entryTexts(const Entry& e, std::array<QByteArray, 7>& out) {
    const QJsonObject o = e.toJson();
    auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString().toUtf8(); };
    out[cName] = e.name().toUtf8();
    out[cUrl] = text("url");
    out[cLogo] = text("logo");
    out[cGroup] = e.group().toUtf8();
    out[cTvgId] = text("tvgId");
    out[cSeriesId] = text("seriesId");
    out[cStreamId] = text("streamId");
}

// A few hundred category names are shared by 100k entries: one text each saves memory.
class TextPool {
public:
    QString text(const QByteArray& view) {
        if (view.isEmpty())
            return QString();
        const auto it = _pool.constFind(view);
        if (it != _pool.cend())
            return it.value();
        QString value = QString::fromUtf8(view);
        _pool.insert(QByteArray(view.constData(), view.size()), value);
        return value;
    }

private:
    QHash<QByteArray, QString> _pool;
};

} // namespace

void StoreConnection::saveLibrarySection(qint64 profileId, Kind kind, const EntryList& entries) {
    sqlite3* db = _requireOpen();
    const QByteArray kindUtf8 = kindName(kind).toUtf8();
    store_sql::Transaction tx(db);
    {
        Statement clear(db, "DELETE FROM library WHERE profile_id = ? AND kind = ?");
        clear.bind(1, profileId);
        clear.bindUtf8(2, kindUtf8);
        clear.step();
    }
    Statement insert(db, "INSERT INTO library (profile_id, kind, ord, name, url, logo, grp, tvg_id, series_id, "
                         "stream_id, rating, added) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Bindings survive reset(): the owner and kind are bound once for the whole section.
    insert.bind(1, profileId);
    insert.bindUtf8(2, kindUtf8);
    std::array<QByteArray, 7> texts;
    for (qsizetype ord = 0; ord < entries.size(); ++ord) {
        const Entry& e = entries[ord];
        entryTexts(e, texts);
        insert.bind(3, static_cast<qint64>(ord));
        for (int i = 0; i < 7; ++i)
            insert.bindUtf8(4 + i, texts[static_cast<size_t>(i)]);
        insert.bind(11, e.rating());
        insert.bind(12, e.added());
        insert.step();
        insert.reset();
    }
    tx.commit();
}

EntryList StoreConnection::readLibrarySection(qint64 profileId, Kind kind) {
    Statement s(_requireOpen(), "SELECT name, url, logo, grp, tvg_id, series_id, stream_id, rating, added "
                                "FROM library WHERE profile_id = ? AND kind = ? ORDER BY ord");
    s.bind(1, profileId);
    s.bind(2, kindName(kind));
    EntryList out;
    TextPool groups;
    while (s.step()) {
        // NULL (a column added by an upgrade, never written) reads as "" or 0.
        EntryFields f;
        f.url = s.text(cUrl);
        f.group = groups.text(s.utf8View(cGroup));
        f.tvgId = s.text(cTvgId);
        f.seriesId = s.text(cSeriesId);
        f.streamId = s.text(cStreamId);
        f.rating = s.real(cRating);
        f.added = s.int64(cAdded);
        out.append(Entry(kind, s.text(cName), s.text(cLogo), std::move(f)));
    }
    return out;
}
