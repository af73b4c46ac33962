// Catalogue sections: entries in, entries out, one transaction of prepared inserts per section.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"
#include "core/xtream/entry_section.h"

#include <QHash>

namespace {

using store_sql::Statement;

enum Column { cName, cUrl, cLogo, cGroup, cTvgId, cSeriesId, cStreamId, cRating, cAdded, cCatchup };

// A few hundred category names are shared by 100k entries: one text each saves memory.
class TextPool {
public:
    const QString& text(QByteArrayView utf8) {
        if (utf8.isEmpty())
            return _empty;
        // Rows often come category by category: the last one is checked before the table.
        if (_last && utf8 == QByteArrayView(*_lastKey))
            return *_last;
        auto it = _pool.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
        if (it == _pool.cend())
            it = _pool.insert(utf8.toByteArray(), QString::fromUtf8(utf8));
        // Nodes stay put until the table grows, which only an insert does, and an insert sets these anew.
        _lastKey = &it.key();
        _last = &it.value();
        return *_last;
    }

private:
    QHash<QByteArray, QString> _pool;
    const QByteArray* _lastKey = nullptr;
    const QString* _last = nullptr;
    const QString _empty;
};

QByteArrayView columnUtf8(sqlite3_stmt* s, int column) {
    // NULL (a column added by an upgrade, never written) reads as "".
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return data ? QByteArrayView(data, sqlite3_column_bytes(s, column)) : QByteArrayView();
}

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
                         "stream_id, rating, added, catchup) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Bindings survive reset(): the owner and kind are bound once for the whole section.
    insert.bind(1, profileId);
    insert.bindUtf8(2, kindUtf8);
    // The columns name..stream_id in their order in the statement.
    static constexpr EntryUtf8::Field columns[] = {EntryUtf8::name,  EntryUtf8::url,      EntryUtf8::logo,
                                                   EntryUtf8::group, EntryUtf8::tvgId,    EntryUtf8::seriesId,
                                                   EntryUtf8::streamId};
    EntryUtf8 texts;
    for (qsizetype ord = 0; ord < entries.size(); ++ord) {
        const Entry& e = entries[ord];
        texts.load(e);
        insert.bind(3, static_cast<qint64>(ord));
        for (int i = 0; i < 7; ++i)
            insert.bindUtf8(4 + i, texts.text(columns[i]));
        insert.bind(11, e.rating());
        insert.bind(12, e.added());
        insert.bindUtf8(13, texts.text(EntryUtf8::catchup));
        insert.step();
        insert.reset();
    }
    tx.commit();
}

EntryList StoreConnection::readLibrarySection(qint64 profileId, Kind kind) {
    Statement s(_requireOpen(), "SELECT name, url, logo, grp, tvg_id, series_id, stream_id, rating, added, catchup "
                                "FROM library WHERE profile_id = ? AND kind = ? ORDER BY ord");
    s.bind(1, profileId);
    s.bind(2, kindName(kind));
    sqlite3_stmt* row = s.handle();
    EntryList out;
    TextPool groups;
    EntrySection section;
    const EntrySection::Scope placing(section);
    while (s.step()) {
        EntryUtf8Texts texts;
        texts.url = columnUtf8(row, cUrl);
        texts.logo = columnUtf8(row, cLogo);
        texts.tvgId = columnUtf8(row, cTvgId);
        texts.seriesId = columnUtf8(row, cSeriesId);
        texts.streamId = columnUtf8(row, cStreamId);
        texts.group = groups.text(columnUtf8(row, cGroup));
        texts.rating = sqlite3_column_double(row, cRating);
        texts.added = sqlite3_column_int64(row, cAdded);
        texts.catchup = columnUtf8(row, cCatchup);
        out.append(Entry(kind, columnUtf8(row, cName), std::move(texts)));
    }
    return out;
}
