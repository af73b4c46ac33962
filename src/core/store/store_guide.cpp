// Programme guides: sources per playlist, their channels, and programmes written in one transaction
// per import from the parser's scratch file; now/next and time-range reads on the table's key.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"
#include "core/xmltv/guide_import.h"

#include <QSet>

namespace {

using store_sql::Statement;

constexpr qint64 kDay = 86400;
// A programme longer than this is not looked for behind shorter ones that started after it.
constexpr qint64 kLongestProgramme = kDay;
// Pages kept in memory while an import writes: the key's inner pages stay cached (about 64 MB).
constexpr const char* kImportCache = "PRAGMA cache_size = -65536";
constexpr const char* kNormalCache = "PRAGMA cache_size = -2000";

const char* kSourceColumns =
    "id, profile_id, url, offset_hours, refreshed_at, tried_at, error, programmes, skipped, added, enabled";

GuideSource sourceOf(const Statement& s) {
    GuideSource g;
    g.id = s.int64(0);
    g.profileId = s.int64(1);
    g.url = s.text(2);
    if (!s.isNull(3))
        g.offsetHours = s.real(3);
    g.refreshedAt = s.int64(4);
    g.triedAt = s.int64(5);
    g.error = s.text(6);
    g.programmes = s.int64(7);
    g.skipped = s.int64(8);
    g.added = s.int64(9) != 0;
    g.enabled = s.int64(10) != 0;
    return g;
}

GuideSource readSource(sqlite3* db, qint64 id) {
    Statement s(db, QStringLiteral("SELECT %1 FROM guide_sources WHERE id = ?").arg(QLatin1String(kSourceColumns)));
    s.bind(1, id);
    if (!s.step())
        throw StoreError(QStringLiteral("no guide source %1").arg(id));
    return sourceOf(s);
}

void dropSource(sqlite3* db, qint64 profileId, qint64 sourceId) {
    for (const char* sql : {"DELETE FROM epg WHERE profile_id = ?1 AND source_id = ?2",
                            "DELETE FROM guide_channels WHERE source_id = ?2",
                            "DELETE FROM guide_sources WHERE id = ?2"}) {
        Statement s(db, sql);
        s.bind(1, profileId);
        s.bind(2, sourceId);
        s.step();
    }
}

} // namespace

QList<GuideSource> StoreConnection::syncGuideSources(qint64 profileId, const QStringList& urls) {
    sqlite3* db = _requireOpen();
    store_sql::Transaction tx(db);
    const QList<GuideSource> before = guideSources(profileId);
    for (const GuideSource& old : before) {
        if (!old.added && !urls.contains(old.url))
            dropSource(db, profileId, old.id);
    }
    // The viewer's own sources come after the playlist's.
    Statement insert(db, "INSERT INTO guide_sources (profile_id, url, ord) VALUES (?, ?, ?) "
                         "ON CONFLICT (profile_id, url) DO UPDATE SET ord = excluded.ord, added = 0");
    for (qsizetype i = 0; i < urls.size(); ++i) {
        insert.bind(1, profileId);
        insert.bind(2, urls[i]);
        insert.bind(3, qint64(i));
        insert.step();
        insert.reset();
    }
    tx.commit();
    return guideSources(profileId);
}

GuideSource StoreConnection::addGuideSource(qint64 profileId, const QString& url) {
    sqlite3* db = _requireOpen();
    // An address the playlist already gives stays the playlist's.
    Statement insert(db, "INSERT INTO guide_sources (profile_id, url, ord, added) VALUES (?, ?, "
                         "(SELECT coalesce(max(ord), 0) + 1000 FROM guide_sources WHERE profile_id = ?), 1) "
                         "ON CONFLICT (profile_id, url) DO NOTHING");
    insert.bind(1, profileId);
    insert.bind(2, url);
    insert.bind(3, profileId);
    insert.step();
    Statement id(db, "SELECT id FROM guide_sources WHERE profile_id = ? AND url = ?");
    id.bind(1, profileId);
    id.bind(2, url);
    if (!id.step())
        throw StoreError(QStringLiteral("the guide source was not recorded"));
    return readSource(db, id.int64(0));
}

void StoreConnection::removeGuideSource(qint64 sourceId) {
    sqlite3* db = _requireOpen();
    store_sql::Transaction tx(db);
    Statement s(db, "SELECT profile_id FROM guide_sources WHERE id = ? AND added = 1");
    s.bind(1, sourceId);
    if (s.step())
        dropSource(db, s.int64(0), sourceId);
    tx.commit();
}

void StoreConnection::setGuideSourceEnabled(qint64 sourceId, bool enabled) {
    Statement s(_requireOpen(), "UPDATE guide_sources SET enabled = ? WHERE id = ?");
    s.bind(1, qint64(enabled ? 1 : 0));
    s.bind(2, sourceId);
    s.step();
}

QList<GuideSource> StoreConnection::guideSources(qint64 profileId) {
    Statement s(_requireOpen(), QStringLiteral("SELECT %1 FROM guide_sources WHERE profile_id = ? ORDER BY ord, id")
                                    .arg(QLatin1String(kSourceColumns)));
    s.bind(1, profileId);
    QList<GuideSource> out;
    while (s.step())
        out.append(sourceOf(s));
    return out;
}

void StoreConnection::setGuideSourceOffset(qint64 sourceId, std::optional<double> hours) {
    Statement s(_requireOpen(), "UPDATE guide_sources SET offset_hours = ? WHERE id = ?");
    if (hours)
        s.bind(1, *hours);
    else
        s.bindNull(1);
    s.bind(2, sourceId);
    s.step();
}

GuideSource StoreConnection::recordGuideFailure(qint64 sourceId, const QString& error, qint64 now) {
    sqlite3* db = _requireOpen();
    Statement s(db, "UPDATE guide_sources SET tried_at = ?, error = ? WHERE id = ?");
    s.bind(1, now);
    s.bind(2, error);
    s.bind(3, sourceId);
    s.step();
    return readSource(db, sourceId);
}

GuideSource StoreConnection::saveGuide(qint64 sourceId, const xmltv::ParsedGuide& guide, qint64 now, qint64 keepFrom) {
    sqlite3* db = _requireOpen();
    qint64 profileId = 0;
    qint64 gen = 0;
    {
        Statement s(db, "SELECT profile_id, gen FROM guide_sources WHERE id = ?");
        s.bind(1, sourceId);
        if (!s.step())
            throw StoreError(QStringLiteral("no guide source %1").arg(sourceId));
        profileId = s.int64(0);
        gen = s.int64(1) + 1;
    }
    store_sql::exec(db, kImportCache);
    struct RestoreCache {
        sqlite3* db;
        ~RestoreCache() { sqlite3_exec(db, kNormalCache, nullptr, nullptr, nullptr); }
    } restore{db};

    store_sql::Transaction tx(db);
    {
        Statement clear(db, "DELETE FROM guide_channels WHERE source_id = ?");
        clear.bind(1, sourceId);
        clear.step();
        Statement insert(db, "INSERT OR REPLACE INTO guide_channels (source_id, channel_id, names, icon) VALUES (?, ?, ?, ?)");
        insert.bind(1, sourceId);
        std::string names;
        for (const xmltv::Channel& c : guide.channels) {
            names.clear();
            for (const std::string& n : c.names) {
                if (!names.empty())
                    names += '\n';
                names += n;
            }
            insert.bindUtf8(2, c.id);
            insert.bindUtf8(3, names);
            insert.bindUtf8(4, c.icon);
            insert.step();
            insert.reset();
        }
    }
    {
        // Same channel and start again: the later one in the guide replaces the earlier.
        Statement insert(db, "INSERT OR REPLACE INTO epg (profile_id, source_id, channel_id, start, \"end\", title, "
                             "sub_title, descr, categories, episode, icon, catchup_id, gen) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, profileId);
        insert.bind(2, sourceId);
        insert.bind(13, gen);
        xmltv::SpillFile::Reader reader(*guide.programmes);
        qint64 start = 0;
        qint64 stop = 0;
        std::string_view t[xmltv::SpillFile::textCount];
        using S = xmltv::SpillFile;
        while (reader.next(start, stop, t)) {
            insert.bindUtf8(3, t[S::channel]);
            insert.bind(4, start);
            insert.bind(5, stop);
            insert.bindUtf8(6, t[S::title]);
            insert.bindUtf8(7, t[S::subTitle]);
            insert.bindUtf8(8, t[S::description]);
            insert.bindUtf8(9, t[S::categories]);
            insert.bindUtf8(10, t[S::episode]);
            insert.bindUtf8(11, t[S::icon]);
            insert.bindUtf8(12, t[S::catchupId]);
            insert.step();
            insert.reset();
        }
    }
    // A first import has nothing older to replace or to age out (the parser left out what ended
    // before the window): the channel-by-channel pass is skipped.
    if (gen > 1) {
        // From its first new programme on, a channel's schedule is the new guide's.
        Statement replaced(db, "DELETE FROM epg WHERE profile_id = ? AND source_id = ? AND channel_id = ? "
                               "AND start >= ? AND gen < ?");
        replaced.bind(1, profileId);
        replaced.bind(2, sourceId);
        replaced.bind(5, gen);
        for (const auto& [channel, first] : guide.firstStart) {
            replaced.bindUtf8(3, channel);
            replaced.bind(4, first);
            replaced.step();
            replaced.reset();
        }
        // The window: what ended before it goes, channel by channel on the key, not by a scan.
        Statement nextChannel(db, "SELECT channel_id FROM epg WHERE profile_id = ? AND source_id = ? AND channel_id > ? "
                                  "ORDER BY channel_id LIMIT 1");
        Statement old(db, "DELETE FROM epg WHERE profile_id = ? AND source_id = ? AND channel_id = ? AND start < ? "
                          "AND \"end\" <= ?");
        nextChannel.bind(1, profileId);
        nextChannel.bind(2, sourceId);
        old.bind(1, profileId);
        old.bind(2, sourceId);
        old.bind(4, keepFrom);
        old.bind(5, keepFrom);
        QByteArray channel("");
        for (;;) {
            nextChannel.bindUtf8(3, channel);
            if (!nextChannel.step())
                break;
            {
                const QByteArray raw = nextChannel.utf8View(0);
                channel = QByteArray(raw.constData(), raw.size()); // a copy: the row ends with reset()
            }
            nextChannel.reset();
            old.bindUtf8(3, channel);
            old.step();
            old.reset();
        }
    }
    {
        Statement s(db, "UPDATE guide_sources SET gen = ?, refreshed_at = ?, tried_at = ?, error = '', programmes = ?, "
                        "skipped = ? WHERE id = ?");
        s.bind(1, gen);
        s.bind(2, now);
        s.bind(3, now);
        s.bind(4, guide.programmes->count());
        s.bind(5, guide.counts.skipped());
        s.bind(6, sourceId);
        s.step();
    }
    tx.commit();
    // Until the log is reset, every read of a page the import wrote goes through the log instead of
    // the mapped file: fold it back and empty it now, while nothing else waits on a guide.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return readSource(db, sourceId);
}

QList<GuideChannel> StoreConnection::guideChannels(qint64 profileId) {
    Statement s(_requireOpen(), "SELECT c.source_id, c.channel_id, c.names, c.icon FROM guide_channels c "
                                "JOIN guide_sources g ON g.id = c.source_id WHERE g.profile_id = ? AND g.enabled = 1 "
                                "ORDER BY g.ord, g.id");
    s.bind(1, profileId);
    QList<GuideChannel> out;
    while (s.step()) {
        GuideChannel c;
        c.sourceId = s.int64(0);
        c.id = s.text(1);
        const QString names = s.text(2);
        if (!names.isEmpty())
            c.names = names.split(QLatin1Char('\n'));
        c.icon = s.text(3);
        out.append(std::move(c));
    }
    return out;
}

QList<NowNext> StoreConnection::nowNext(qint64 profileId, const QList<GuideKey>& keys, qint64 now) {
    sqlite3* db = _requireOpen();
    constexpr const char* kKey = "FROM epg WHERE profile_id = ?1 AND source_id = ?2 AND channel_id = ?3 ";
    Statement latest(db, QStringLiteral("SELECT start, \"end\", title %1 AND start <= ?4 ORDER BY start DESC LIMIT 1")
                             .arg(QLatin1String(kKey)));
    Statement next(db, QStringLiteral("SELECT start, \"end\", title %1 AND start > ?4 ORDER BY start LIMIT 1")
                           .arg(QLatin1String(kKey)));
    Statement containing(db, QStringLiteral("SELECT start, \"end\", title %1 AND start <= ?4 AND start > ?5 "
                                            "AND \"end\" > ?4 ORDER BY start DESC LIMIT 1")
                                 .arg(QLatin1String(kKey)));
    for (Statement* s : {&latest, &next, &containing})
        s->bind(1, profileId);
    auto read = [](Statement& s, qint64 shift) {
        GuideProgramme p;
        p.start = s.int64(0) + shift;
        p.stop = s.int64(1) + shift;
        p.title = s.text(2);
        return p;
    };
    QList<NowNext> out;
    out.reserve(keys.size());
    QByteArray channel;
    for (const GuideKey& key : keys) {
        NowNext nn;
        if (key.sourceId > 0 && !key.channelId.isEmpty()) {
            channel = key.channelId.toUtf8();
            const qint64 at = now - key.shiftSeconds;
            for (Statement* s : {&latest, &next, &containing}) {
                s->bind(2, key.sourceId);
                s->bindUtf8(3, channel);
                s->bind(4, at);
            }
            if (latest.step()) {
                if (latest.int64(1) > at)
                    nn.now = read(latest, key.shiftSeconds);
                else {
                    // The latest to start has ended; a longer one that began earlier may still run.
                    containing.bind(5, at - kLongestProgramme);
                    if (containing.step())
                        nn.now = read(containing, key.shiftSeconds);
                    containing.reset();
                }
            }
            latest.reset();
            if (next.step())
                nn.next = read(next, key.shiftSeconds);
            next.reset();
        }
        out.append(std::move(nn));
    }
    return out;
}

QList<GuideProgramme> StoreConnection::guideProgrammes(qint64 profileId, const GuideKey& key, qint64 from, qint64 to) {
    Statement s(_requireOpen(),
                "SELECT start, \"end\", title, sub_title, descr, categories, episode, icon, catchup_id FROM epg "
                "WHERE profile_id = ? AND source_id = ? AND channel_id = ? AND start > ? AND start < ? AND \"end\" > ? "
                "ORDER BY start");
    s.bind(1, profileId);
    s.bind(2, key.sourceId);
    s.bind(3, key.channelId);
    s.bind(4, from - key.shiftSeconds - kLongestProgramme);
    s.bind(5, to - key.shiftSeconds);
    s.bind(6, from - key.shiftSeconds);
    QList<GuideProgramme> out;
    while (s.step()) {
        GuideProgramme p;
        p.start = s.int64(0) + key.shiftSeconds;
        p.stop = s.int64(1) + key.shiftSeconds;
        p.title = s.text(2);
        p.subTitle = s.text(3);
        p.description = s.text(4);
        const QString categories = s.text(5);
        if (!categories.isEmpty())
            p.categories = categories.split(QLatin1Char('\n'));
        p.episode = s.text(6);
        p.icon = s.text(7);
        p.catchupId = s.text(8);
        out.append(std::move(p));
    }
    return out;
}
