// Programme guides: sources per playlist, their channels, and programmes written in one transaction
// per import from the parser's scratch file; now/next and time-range reads on the tables' key.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"
#include "core/xmltv/guide_import.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using store_sql::Statement;

constexpr qint64 kDay = 86400;
// A programme longer than this is not looked for behind shorter ones that started after it.
constexpr qint64 kLongestProgramme = kDay;
// Pages kept in memory while an import writes: room for the inner pages of both programme tables
// of a large guide (a few MB), which a refresh walks for every channel. More costs more than it
// saves: every page of the cache is fresh memory the import has to fault in.
constexpr const char* kImportCache = "PRAGMA cache_size = -8192";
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
                            "DELETE FROM epg_detail WHERE profile_id = ?1 AND source_id = ?2",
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
    _nowNext.clear();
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
    _nowNext.clear();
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

namespace {

// The source's channel numbers by text id; a channel first named by a programme gets its number
// (unlisted) on sight.
class ChannelNumbers {
public:
    ChannelNumbers(sqlite3* db, qint64 sourceId)
        : _add(db, "INSERT INTO guide_channels (source_id, channel_id, listed) VALUES (?, ?, 0)"), _db(db) {
        _add.bind(1, sourceId);
        Statement s(db, "SELECT channel_id, id FROM guide_channels WHERE source_id = ?");
        s.bind(1, sourceId);
        while (s.step()) {
            const QByteArray id = s.utf8View(0);
            _numbers.emplace(std::string(id.constData(), std::size_t(id.size())), s.int64(1));
        }
    }

    qint64 operator()(std::string_view id) {
        // Guides list a channel's programmes together: the last one saves a lookup per programme.
        if (_last && id == _lastId)
            return _last;
        _lastId.assign(id);
        auto [it, added] = _numbers.try_emplace(_lastId, 0);
        if (added) {
            _add.bindUtf8(2, QByteArrayView(id.data(), qsizetype(id.size())));
            _add.step();
            _add.reset();
            it->second = sqlite3_last_insert_rowid(_db);
        }
        _last = it->second;
        return _last;
    }

    const std::unordered_map<std::string, qint64>& all() const { return _numbers; }

private:
    Statement _add;
    sqlite3* _db;
    std::unordered_map<std::string, qint64> _numbers;
    std::string _lastId;
    qint64 _last = 0;
};

// An import runs in rollback-journal mode: the pages it adds are written once, into the file, where
// the log would take them first and the checkpoint copy them again (twice a gigabyte for a large
// guide). Only pages that existed before go to the journal, which FULL syncs before the file is
// touched, so a crash still leaves the old guide or the new one. When another connection keeps the
// file in WAL mode the switch fails and the import goes through the log as before.
class RollbackJournal {
public:
    explicit RollbackJournal(sqlite3* db) : _db(db) {
        Statement mode(db, "PRAGMA journal_mode = TRUNCATE");
        _active = mode.step() && mode.text(0) == QLatin1String("truncate");
        if (_active)
            sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
    ~RollbackJournal() {
        if (!_active)
            return;
        sqlite3_exec(_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;
    bool active() const { return _active; }

private:
    sqlite3* _db;
    bool _active = false;
};

// Programmes go in in batches, a statement of many rows for each table. Within one statement SQLite
// keeps its cursors open, so a row that lands after the one before it (a guide's usual order, as
// channel numbers are given in the order channels appear) needs no descent from the root.
class ProgrammeWriter {
public:
    static constexpr int kBatch = 64;
    static constexpr int kDetailTexts = 6; // sub-title, description, categories, episode, icon, catch-up id

    ProgrammeWriter(sqlite3* db, qint64 profileId, qint64 sourceId, qint64 gen)
        : _slim(db, sql(kSlim, 4, kBatch)), _slimOne(db, sql(kSlim, 4, 1)), _detail(db, sql(kDetail, 8, kBatch)),
          _detailOne(db, sql(kDetail, 8, 1)) {
        for (Statement* s : {&_slim, &_slimOne, &_detail, &_detailOne}) {
            s->bind(1, profileId);
            s->bind(2, sourceId);
            s->bind(3, gen);
        }
        _rows.reserve(kBatch);
    }

    void add(qint64 channel, qint64 start, qint64 stop, const std::string_view (&texts)[xmltv::SpillFile::textCount]) {
        using S = xmltv::SpillFile;
        Row row{channel, start, stop, {}};
        const S::Text order[] = {S::title, S::subTitle, S::description, S::categories, S::episode, S::icon, S::catchupId};
        for (int i = 0; i < 7; ++i) {
            row.texts[i] = {_arena.size(), texts[order[i]].size()};
            _arena.append(texts[order[i]]);
        }
        _rows.push_back(row);
        if (_rows.size() == kBatch)
            flush();
    }

    // Writes what is pending.
    void flush() {
        if (_rows.size() == kBatch) {
            write(_slim, _detail, 0, kBatch);
        } else {
            for (std::size_t i = 0; i < _rows.size(); ++i)
                write(_slimOne, _detailOne, i, 1);
        }
        _rows.clear();
        _arena.clear();
    }

private:
    struct Span {
        std::size_t at = 0;
        std::size_t size = 0;
    };
    struct Row {
        qint64 channel, start, stop;
        Span texts[7]; // title, then the detail texts
    };
    // Same channel and start again: the later one in the guide replaces the earlier, also within a batch.
    static constexpr const char* kSlim = "INSERT OR REPLACE INTO epg (profile_id, source_id, gen, channel, start, \"end\", title) VALUES ";
    static constexpr const char* kDetail = "INSERT OR REPLACE INTO epg_detail (profile_id, source_id, gen, channel, start, "
                                           "sub_title, descr, categories, episode, icon, catchup_id) VALUES ";

    // Rows of (?1, ?2, ?3, then `perRow` numbered parameters each).
    static QString sql(const char* head, int perRow, int rows) {
        QString out = QLatin1String(head);
        int n = 4;
        for (int r = 0; r < rows; ++r) {
            out += r ? QStringLiteral(", (?1, ?2, ?3") : QStringLiteral("(?1, ?2, ?3");
            for (int c = 0; c < perRow; ++c)
                out += QStringLiteral(", ?%1").arg(n++);
            out += QLatin1Char(')');
        }
        return out;
    }

    void text(Statement& s, int index, Span span) {
        s.bindUtf8(index, QByteArrayView(_arena.data() + span.at, qsizetype(span.size)));
    }

    void write(Statement& slim, Statement& detail, std::size_t from, std::size_t count) {
        int a = 4;
        int b = 4;
        for (std::size_t i = from; i < from + count; ++i) {
            const Row& r = _rows[i];
            slim.bind(a++, r.channel);
            slim.bind(a++, r.start);
            slim.bind(a++, r.stop);
            text(slim, a++, r.texts[0]);
            detail.bind(b++, r.channel);
            detail.bind(b++, r.start);
            for (int t = 1; t <= kDetailTexts; ++t)
                text(detail, b++, r.texts[t]);
        }
        slim.step();
        slim.reset();
        detail.step();
        detail.reset();
    }

    Statement _slim, _slimOne, _detail, _detailOne;
    std::vector<Row> _rows;
    std::string _arena;
};

QByteArrayView view(std::string_view s) { return QByteArrayView(s.data(), qsizetype(s.size())); }

} // namespace

GuideSource StoreConnection::saveGuide(qint64 sourceId, const xmltv::ParsedGuide& guide, qint64 now, qint64 keepFrom) {
    sqlite3* db = _requireOpen();
    _nowNext.clear();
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
    const RollbackJournal journal(db);

    store_sql::Transaction tx(db);
    ChannelNumbers numbers(db, sourceId);
    {
        ProgrammeWriter writer(db, profileId, sourceId, gen);
        xmltv::SpillFile::Reader reader(*guide.programmes);
        qint64 start = 0;
        qint64 stop = 0;
        std::string_view t[xmltv::SpillFile::textCount];
        while (reader.next(start, stop, t))
            writer.add(numbers(t[xmltv::SpillFile::channel]), start, stop, t);
        writer.flush();
    }
    {
        // Channels the guide lists keep their numbers; those it no longer lists stay only while
        // programmes of theirs are kept.
        Statement unlist(db, "UPDATE guide_channels SET listed = 0 WHERE source_id = ?");
        unlist.bind(1, sourceId);
        unlist.step();
        Statement upsert(db, "INSERT INTO guide_channels (source_id, channel_id, names, icon, listed) VALUES (?, ?, ?, ?, 1) "
                             "ON CONFLICT (source_id, channel_id) DO UPDATE SET names = excluded.names, "
                             "icon = excluded.icon, listed = 1");
        upsert.bind(1, sourceId);
        std::string names;
        for (const xmltv::Channel& c : guide.channels) {
            names.clear();
            for (const std::string& n : c.names) {
                if (!names.empty())
                    names += '\n';
                names += n;
            }
            upsert.bindUtf8(2, view(c.id));
            upsert.bindUtf8(3, view(names));
            upsert.bindUtf8(4, view(c.icon));
            upsert.step();
            upsert.reset();
        }
    }
    // A first import has nothing older to replace or to age out (the parser left out what ended
    // before the window): the channel-by-channel pass is skipped.
    if (gen > 1) {
        constexpr const char* kChannelKey = "profile_id = ?1 AND source_id = ?2 AND channel = ?3";
        // From its first new programme on, a channel's schedule is the new guide's.
        Statement replaced(db, QStringLiteral("DELETE FROM epg WHERE %1 AND start >= ?4 AND gen < ?5").arg(QLatin1String(kChannelKey)));
        Statement replacedDetail(db, QStringLiteral("DELETE FROM epg_detail WHERE %1 AND start >= ?4 AND gen < ?5")
                                         .arg(QLatin1String(kChannelKey)));
        for (Statement* s : {&replaced, &replacedDetail}) {
            s->bind(1, profileId);
            s->bind(2, sourceId);
            s->bind(5, gen);
        }
        for (const auto& [channel, first] : guide.firstStart) {
            const auto it = numbers.all().find(channel);
            if (it == numbers.all().end())
                continue;
            for (Statement* s : {&replaced, &replacedDetail}) {
                s->bind(3, it->second);
                s->bind(4, first);
                s->step();
                s->reset();
            }
        }
        // The window: what ended before it goes, channel by channel on the key, not by a scan. The
        // detail rows go first, while the times still say which.
        Statement oldDetail(db, QStringLiteral("DELETE FROM epg_detail WHERE %1 AND start < ?4 AND start IN "
                                               "(SELECT start FROM epg WHERE %1 AND start < ?4 AND \"end\" <= ?4)")
                                    .arg(QLatin1String(kChannelKey)));
        Statement old(db, QStringLiteral("DELETE FROM epg WHERE %1 AND start < ?4 AND \"end\" <= ?4").arg(QLatin1String(kChannelKey)));
        for (Statement* s : {&oldDetail, &old}) {
            s->bind(1, profileId);
            s->bind(2, sourceId);
            s->bind(4, keepFrom);
        }
        Statement channels(db, "SELECT id FROM guide_channels WHERE source_id = ?");
        channels.bind(1, sourceId);
        while (channels.step()) {
            for (Statement* s : {&oldDetail, &old}) {
                s->bind(3, channels.int64(0));
                s->step();
                s->reset();
            }
        }
        Statement gone(db, "DELETE FROM guide_channels WHERE source_id = ?2 AND listed = 0 AND NOT EXISTS "
                           "(SELECT 1 FROM epg WHERE profile_id = ?1 AND source_id = ?2 AND channel = guide_channels.id)");
        gone.bind(1, profileId);
        gone.bind(2, sourceId);
        gone.step();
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
    if (!journal.active())
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return readSource(db, sourceId);
}

QList<GuideChannel> StoreConnection::guideChannels(qint64 profileId) {
    sqlite3* db = _requireOpen();
    // The channels are read in their own order, one pass over the table without its index (no
    // look-up from the index to each row, no sort), and put in the sources' order here.
    std::vector<qint64> order;
    {
        Statement s(db, "SELECT id FROM guide_sources WHERE profile_id = ? AND enabled = 1 ORDER BY ord, id");
        s.bind(1, profileId);
        while (s.step())
            order.push_back(s.int64(0));
    }
    std::vector<QList<GuideChannel>> bySource(order.size());
    Statement s(db, "SELECT source_id, channel_id, names, icon, id FROM guide_channels NOT INDEXED "
                    "WHERE listed AND source_id IN (SELECT id FROM guide_sources WHERE profile_id = ? AND enabled = 1)");
    s.bind(1, profileId);
    while (s.step()) {
        const auto at = std::find(order.begin(), order.end(), s.int64(0));
        if (at == order.end())
            continue;
        GuideChannel c;
        c.sourceId = s.int64(0);
        c.id = s.text(1);
        const QString names = s.text(2);
        if (!names.isEmpty())
            c.names = names.split(QLatin1Char('\n'));
        c.icon = s.text(3);
        c.channel = s.int64(4);
        bySource[std::size_t(at - order.begin())].append(std::move(c));
    }
    QList<GuideChannel> out;
    for (QList<GuideChannel>& part : bySource)
        out.append(std::move(part));
    return out;
}

QList<NowNext> StoreConnection::nowNext(qint64 profileId, const QList<GuideKey>& keys, qint64 now) {
    sqlite3* db = _requireOpen();
    // Built on the first answer that is not remembered: one read of the file for all the keys, where
    // each statement on its own would take and drop the file's shared lock and read the log's index.
    struct EndRead {
        sqlite3* db = nullptr;
        ~EndRead() {
            if (db)
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    } endRead;
    std::optional<Statement> around, containing;
    auto prepare = [&]() {
        store_sql::exec(db, "BEGIN");
        endRead.db = db;
        // One pass per channel: the last programme to start by then, and the one after it.
        around.emplace(db, "SELECT start, \"end\", title FROM epg WHERE profile_id = ?1 AND source_id = ?2 AND channel = ?3 "
                           "AND start >= coalesce((SELECT max(start) FROM epg WHERE profile_id = ?1 AND source_id = ?2 "
                           "AND channel = ?3 AND start <= ?4), ?4) ORDER BY start LIMIT 2");
        containing.emplace(db, "SELECT start, \"end\", title FROM epg WHERE profile_id = ?1 AND source_id = ?2 AND "
                               "channel = ?3 AND start <= ?4 AND start > ?5 AND \"end\" > ?4 ORDER BY start DESC LIMIT 1");
        around->bind(1, profileId);
        containing->bind(1, profileId);
    };
    auto read = [](Statement& s) { return NowNextMemo::Brief{s.int64(0), s.int64(1), s.text(2)}; };
    auto shifted = [](const std::optional<NowNextMemo::Brief>& b, qint64 shift) {
        std::optional<GuideProgramme> p;
        if (b) {
            p.emplace();
            p->start = b->start + shift;
            p->stop = b->stop + shift;
            // A copy of its own: shared, the remembered text's count would be touched from the store's
            // thread and the caller's in turn, which costs more than the copy.
            p->title = QString(b->title.constData(), b->title.size());
        }
        return p;
    };
    QList<NowNext> out;
    out.reserve(keys.size());
    for (const GuideKey& key : keys) {
        NowNext nn;
        if (key.sourceId > 0 && key.channel > 0) {
            const qint64 at = now - key.shiftSeconds;
            auto memo = _nowNext.find(key.channel);
            if (memo == _nowNext.end() || memo->second.profileId != profileId || memo->second.sourceId != key.sourceId ||
                at < memo->second.from || at >= memo->second.until) {
                if (!around)
                    prepare();
                NowNextMemo m{profileId, key.sourceId, at, std::numeric_limits<qint64>::max(), {}, {}};
                around->bind(2, key.sourceId);
                around->bind(3, key.channel);
                around->bind(4, at);
                if (around->step()) {
                    if (around->int64(0) > at) {
                        m.next = read(*around);
                    } else {
                        if (around->int64(1) > at) {
                            m.now = read(*around);
                        } else {
                            // The latest to start has ended; a longer one that began earlier may still run.
                            containing->bind(2, key.sourceId);
                            containing->bind(3, key.channel);
                            containing->bind(4, at);
                            containing->bind(5, at - kLongestProgramme);
                            if (containing->step()) {
                                m.now = read(*containing);
                                // Past a day from its start it is no longer looked for.
                                m.until = m.now->start + kLongestProgramme;
                            }
                            containing->reset();
                        }
                        if (around->step())
                            m.next = read(*around);
                    }
                }
                around->reset();
                // The answer holds until the programme on air ends or the next one starts.
                if (m.now)
                    m.until = std::min(m.until, m.now->stop);
                if (m.next)
                    m.until = std::min(m.until, m.next->start);
                if (_nowNext.size() >= kNowNextMemoLimit)
                    _nowNext.clear();
                memo = _nowNext.insert_or_assign(key.channel, std::move(m)).first;
            }
            nn.now = shifted(memo->second.now, key.shiftSeconds);
            nn.next = shifted(memo->second.next, key.shiftSeconds);
        }
        out.append(std::move(nn));
    }
    return out;
}

QList<QList<GuideProgramme>> StoreConnection::guideWindow(qint64 profileId, const QList<GuideKey>& keys, qint64 from,
                                                         qint64 to) {
    sqlite3* db = _requireOpen();
    QList<QList<GuideProgramme>> out;
    out.resize(keys.size());
    if (from >= to)
        return out;
    // One read of the file for every channel of the batch, as now/next does.
    store_sql::exec(db, "BEGIN");
    struct EndRead {
        sqlite3* db;
        ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } endRead{db};
    // A seek on the key per channel: programmes that start in the window, and the one before it that
    // may still run into it (a start after `from - kLongestProgramme` keeps the range short).
    Statement s(db, "SELECT start, \"end\", title FROM epg WHERE profile_id = ?1 AND source_id = ?2 AND channel = ?3 "
                    "AND start > ?4 AND start < ?5 AND \"end\" > ?6 ORDER BY start");
    s.bind(1, profileId);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const GuideKey& key = keys[i];
        if (key.sourceId <= 0 || key.channel <= 0)
            continue;
        s.bind(2, key.sourceId);
        s.bind(3, key.channel);
        s.bind(4, from - key.shiftSeconds - kLongestProgramme);
        s.bind(5, to - key.shiftSeconds);
        s.bind(6, from - key.shiftSeconds);
        QList<GuideProgramme>& row = out[i];
        while (s.step()) {
            GuideProgramme p;
            p.start = s.int64(0) + key.shiftSeconds;
            p.stop = s.int64(1) + key.shiftSeconds;
            p.title = s.text(2);
            row.append(std::move(p));
        }
        s.reset();
    }
    return out;
}

QList<GuideProgramme> StoreConnection::guideProgrammes(qint64 profileId, const GuideKey& key, qint64 from, qint64 to) {
    Statement s(_requireOpen(),
                "SELECT e.start, e.\"end\", e.title, d.sub_title, d.descr, d.categories, d.episode, d.icon, d.catchup_id "
                "FROM epg e LEFT JOIN epg_detail d ON d.profile_id = e.profile_id AND d.source_id = e.source_id "
                "AND d.channel = e.channel AND d.start = e.start "
                "WHERE e.profile_id = ? AND e.source_id = ? AND e.channel = ? AND e.start > ? AND e.start < ? "
                "AND e.\"end\" > ? ORDER BY e.start");
    s.bind(1, profileId);
    s.bind(2, key.sourceId);
    s.bind(3, key.channel);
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
