// Store: schema of a new file, every operation, atomic sections, call order and the drain at close.
#include "core/store/store.h"
#include "raw_db.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <optional>

using testing_support::await;
using testing_support::TempSupportDir;

namespace {

// Every value follows from the index, so two calls with the same arguments give equal lists and a
// test can compare against either. Entry 3 is in "Group 3", has an empty tvgId because 3 % 3 is 0,
// streamId 1003 and rating 1.5. Ratings are multiples of one half, which a double holds exactly,
// so they can be compared with ==.
EntryList makeEntries(int count, const QString& prefix, Kind kind = Kind::movie) {
    EntryList out;
    for (int i = 0; i < count; ++i) {
        EntryFields f;
        f.url = QStringLiteral("http://h/movie/u/p/%1.mkv").arg(i);
        f.group = QStringLiteral("Group %1").arg(i % 7);
        f.tvgId = i % 3 ? QStringLiteral("tvg.%1").arg(i) : QString();
        f.seriesId = QString();
        f.streamId = QString::number(1000 + i);
        f.rating = i * 0.5;
        f.added = 1700000000 + i;
        out << Entry(kind, prefix + QString::number(i), QStringLiteral("http://img/%1.jpg").arg(i), f);
    }
    return out;
}

// The uid doubles as name and url, and the logo stays empty. The kind is movie for all of them, so
// a test that needs another kind has to insert its row by other means.
Progress progressOf(const QString& uid, qint64 position, qint64 duration) {
    return Progress{uid, Kind::movie, uid, QString(), uid, position, duration};
}

// The id keeps its default, which makes upsertProfile insert a new row. Tests that want an update
// or a stale id set it afterwards.
Profile named(const QString& name) {
    Profile p;
    p.name = name;
    return p;
}

// The url, logo and series id are left empty, which the test of the stored columns uses to tell an
// empty text from NULL.
Favourite favourite(const QString& uid, Kind kind, const QString& name, const QString& group = {}) {
    Favourite f;
    f.uid = uid;
    f.kind = kind;
    f.name = name;
    f.group = group;
    return f;
}

// Gives each test an opened store on a file in a directory of its own, so no rows pass from one
// test to the next. The store sits in an optional because some tests have to destroy it and build
// another on the same file.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.emplace();
        await(store->open(path()));
    }
    QString path() const { return dir.file(QStringLiteral("kestrova.db")); }
    // The old store is destroyed, and with it its connection, before the new one opens the path.
    // Whatever is read afterwards was therefore in the file and not merely in memory.
    void reopen() {
        store.reset();
        store.emplace();
        await(store->open(path()));
    }

    // Declared before the store, so it is destroyed after it: members go in reverse order, and the
    // database is closed before its directory goes away.
    TempSupportDir dir;
    std::optional<Store> store;
};

} // namespace

TEST_F(StoreTest, NewFileHasVersionSixAndTheSchemaInCreationOrder) {
    // A second connection beside the one the store holds open. In WAL mode it can read while the
    // store is connected, and it sees what has been committed.
    raw_db::Db db(path());
    EXPECT_EQ(db.userVersion(), 6);
    EXPECT_EQ(db.scalar("PRAGMA journal_mode"), "wal");
    // The lists are compared in order, so a table created at another place in the schema fails
    // here just as a missing one does.
    EXPECT_EQ(db.objects(), QStringList({"table profiles", "table favorites", "table progress", "table epg",
                                         "table epg_detail", "table library", "index idx_lib", "table guide_sources",
                                         "table guide_channels", "table reminders"}));
    EXPECT_EQ(db.columns("profiles"), QStringList({"id INTEGER", "name TEXT", "host TEXT", "username TEXT",
                                                   "type TEXT", "created_at INTEGER"}));
    EXPECT_EQ(db.columns("favorites"),
              QStringList({"profile_id INTEGER", "uid TEXT", "kind TEXT", "name TEXT", "url TEXT", "logo TEXT",
                           "grp TEXT", "series_id TEXT", "created_at INTEGER"}));
    EXPECT_EQ(db.columns("progress"),
              QStringList({"profile_id INTEGER", "uid TEXT", "kind TEXT", "name TEXT", "logo TEXT", "url TEXT",
                           "position_ms INTEGER", "duration_ms INTEGER", "updated_at INTEGER"}));
    EXPECT_EQ(db.columns("epg"), QStringList({"profile_id INTEGER", "source_id INTEGER", "channel INTEGER",
                                              "start INTEGER", "end INTEGER", "title TEXT", "gen INTEGER"}));
    EXPECT_EQ(db.columns("epg_detail"),
              QStringList({"profile_id INTEGER", "source_id INTEGER", "channel INTEGER", "start INTEGER",
                           "sub_title TEXT", "descr TEXT", "categories TEXT", "episode TEXT", "icon TEXT",
                           "catchup_id TEXT", "gen INTEGER"}));
    EXPECT_EQ(db.columns("guide_channels"), QStringList({"id INTEGER", "source_id INTEGER", "channel_id TEXT",
                                                         "names TEXT", "icon TEXT", "listed INTEGER"}));
    EXPECT_EQ(db.columns("library"),
              QStringList({"profile_id INTEGER", "kind TEXT", "ord INTEGER", "name TEXT", "url TEXT", "logo TEXT",
                           "grp TEXT", "tvg_id TEXT", "series_id TEXT", "stream_id TEXT", "rating REAL",
                           "added INTEGER", "catchup TEXT"}));
    EXPECT_EQ(db.columns("idx_lib").size(), 0); // an index, not a table
    // index_info gives one row per indexed column, so this counts the columns of the index.
    EXPECT_EQ(db.column("PRAGMA index_info(idx_lib)").size(), 3);
    // Section reads go through idx_lib.
    const QStringList plan = db.column(
        "EXPLAIN QUERY PLAN SELECT name FROM library WHERE profile_id = 1 AND kind = 'movie' ORDER BY ord", 3);
    // The text in column 3 of EXPLAIN QUERY PLAN names the index a step uses. The check for an
    // empty plan comes first so that a failed query is not mistaken for a missing index.
    ASSERT_FALSE(plan.isEmpty());
    EXPECT_TRUE(plan.join(' ').contains("idx_lib")) << plan.join(' ').toStdString();
}

TEST_F(StoreTest, ReopeningACurrentFileChangesNothing) {
    const qint64 id = await(store->upsertProfile(named("A")));
    reopen();
    const auto profiles = await(store->listProfiles());
    ASSERT_EQ(profiles.size(), 1);
    // The same id shows that the row was neither dropped nor inserted anew when the file was
    // opened again.
    EXPECT_EQ(profiles[0].id, id);
}

TEST_F(StoreTest, ProfilesInsertUpdateAndNewestFirst) {
    const qint64 a = await(store->upsertProfile(Profile{0, "A", "http://a", "ua", ProfileType::xtream}));
    const qint64 b = await(store->upsertProfile(Profile{0, "B", "http://b/list.m3u", "m3u", ProfileType::m3u}));
    EXPECT_NE(a, b);
    // An id that exists updates its row and is returned unchanged, so the row count below stays at
    // 2.
    EXPECT_EQ(await(store->upsertProfile(Profile{a, "A2", "http://a2", "ub", ProfileType::xtream})), a);

    const auto rows = await(store->listProfiles());
    ASSERT_EQ(rows.size(), 2);
    // A was written last, yet B comes first: an update does not move a profile up. Both are
    // usually created within the same second, so the order has to hold when created_at is equal as
    // well.
    EXPECT_EQ(rows[0].id, b); // newest first
    EXPECT_EQ(rows[0].type, ProfileType::m3u);
    EXPECT_EQ(rows[0].host, "http://b/list.m3u");
    // The creation time is taken from the row itself, so the comparison covers the other fields
    // exactly. The time is then checked on its own, with five seconds of tolerance for a slow run.
    const Profile updated{a, "A2", "http://a2", "ub", ProfileType::xtream, rows[1].createdAt};
    EXPECT_EQ(rows[1], updated);
    EXPECT_NEAR(static_cast<double>(rows[1].createdAt), static_cast<double>(QDateTime::currentSecsSinceEpoch()),
                5.0);
}

// Records go into the columns as the map rows before them did: kinds and types by name, texts as given.
TEST_F(StoreTest, RecordsAreStoredColumnByColumn) {
    const qint64 id = await(store->upsertProfile(Profile{0, "Home", "http://h", "bob", ProfileType::m3u}));
    await(store->addFavorite(id, Favourite{"u1", Kind::series, "Show", "http://s", "logo.png", "Drama", "42"}));
    await(store->saveProgress(id, Progress{"u2", Kind::movie, "Film", "f.png", "http://f", 6000, 90000}));
    raw_db::Db db(path());
    // In SQL a NULL operand turns the whole concatenation into NULL, so one column left unset
    // would spoil the complete text and not just its own part.
    EXPECT_EQ(db.column("SELECT name || '|' || host || '|' || username || '|' || type FROM profiles"),
              QStringList({"Home|http://h|bob|m3u"}));
    EXPECT_EQ(db.column("SELECT profile_id || '|' || uid || '|' || kind || '|' || name || '|' || url || '|' || "
                        "logo || '|' || grp || '|' || series_id FROM favorites"),
              QStringList({QStringLiteral("%1|u1|series|Show|http://s|logo.png|Drama|42").arg(id)}));
    EXPECT_EQ(db.column("SELECT profile_id || '|' || uid || '|' || kind || '|' || name || '|' || logo || '|' || "
                        "url || '|' || position_ms || '|' || duration_ms FROM progress"),
              QStringList({QStringLiteral("%1|u2|movie|Film|f.png|http://f|6000|90000").arg(id)}));
    // Texts left empty are stored empty, not NULL.
    await(store->addFavorite(id, favourite("u3", Kind::live, "Bare")));
    // quote() writes an empty text as two apostrophes, so two empty columns give four. A NULL
    // would show up as the word NULL.
    EXPECT_EQ(db.scalar("SELECT quote(grp) || quote(series_id) FROM favorites WHERE uid = 'u3'"), "''''");
}

// Rows an older program or a hand left behind still read as records.
TEST_F(StoreTest, OddStoredValuesReadAsRecords) {
    {
        raw_db::Db db(path());
        // The created_at values 1 to 5 fix the listing order: newest first reads these rows from
        // last to first, so the row made of NULLs is at index 0.
        db.exec("INSERT INTO profiles (name, host, username, type, created_at) VALUES "
                "('null type', 'h', 'u', NULL, 1), ('empty type', 'h', 'u', '', 2), "
                "('m3u', 'h', 'm3u', 'm3u', 3), ('other', 'h', 'u', 'something', 4), (NULL, NULL, NULL, NULL, 5)");
        db.exec("INSERT INTO favorites (profile_id, uid, kind, name, created_at) VALUES "
                "(1, 'f1', NULL, 'no kind', 1), (1, 'f2', 'radio', 'odd kind', 2), (1, 'f3', 'movie', 'film', 3)");
        // A duration of 0 counts as unknown, so none of the three rows is dropped from the list as
        // finished.
        db.exec("INSERT INTO progress (profile_id, uid, kind, name, position_ms, duration_ms, updated_at) VALUES "
                "(1, 'p1', NULL, 'no kind', NULL, 0, 1), (1, 'p2', 'nonsense', 'odd kind', 10, 0, 2), "
                "(1, 'p3', 'series', 'episode', 20, 0, 3)");
    }
    const QList<Profile> profiles = await(store->listProfiles());
    ASSERT_EQ(profiles.size(), 5);
    // Expected in listing order, the reverse of the insert. Only the exact text 'm3u' gives the
    // m3u type; NULL, an empty text and an unknown word all read as xtream.
    const struct {
        const char* name;
        ProfileType type;
    } newestFirst[] = {{"", ProfileType::xtream},
                       {"other", ProfileType::xtream},
                       {"m3u", ProfileType::m3u},
                       {"empty type", ProfileType::xtream},
                       {"null type", ProfileType::xtream}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(profiles[i].name, QString::fromUtf8(newestFirst[i].name));
        EXPECT_EQ(profiles[i].type, newestFirst[i].type) << newestFirst[i].name;
    }
    EXPECT_TRUE(profiles[0].host.isEmpty());

    const QList<Favourite> favourites = await(store->listFavorites(1));
    // Newest first again: f3, f2, f1. The row with the NULL kind is therefore the last one.
    ASSERT_EQ(favourites.size(), 3);
    EXPECT_EQ(favourites[0].kind, Kind::movie);
    EXPECT_EQ(favourites[1].kind, Kind::live); // unknown kinds are live
    EXPECT_EQ(favourites[2].kind, Kind::live);
    EXPECT_TRUE(favourites[2].url.isEmpty());

    const QList<Progress> progress = await(store->listProgress(1));
    ASSERT_EQ(progress.size(), 3);
    EXPECT_EQ(progress[0].kind, Kind::series);
    EXPECT_EQ(progress[1].kind, Kind::movie); // unknown kinds are films
    EXPECT_EQ(progress[2].kind, Kind::movie);
    EXPECT_EQ(progress[2].positionMs, 0);
    // The single lookup has to agree with the list: a NULL position is 0 in both.
    EXPECT_EQ(await(store->getProgress(1, "p1")), 0);
}

TEST_F(StoreTest, UpsertWithAnIdThatNoLongerExistsInsertsANewRow) {
    const qint64 gone = await(store->upsertProfile(named("Old")));
    await(store->deleteProfile(gone));
    // The record still carries the id of the deleted row, so there is nothing to update. It must
    // end up as a new row and not vanish without an error.
    Profile again = named("New");
    again.id = gone;
    const qint64 fresh = await(store->upsertProfile(again));
    EXPECT_NE(fresh, gone); // AUTOINCREMENT never hands out an id twice
    Profile other = named("Other");
    // An id that no row ever had. It must not be adopted for the new row either, so the store
    // chooses its own.
    other.id = 424242;
    const qint64 never = await(store->upsertProfile(other));
    EXPECT_NE(never, 424242);
    const auto rows = await(store->listProfiles());
    ASSERT_EQ(rows.size(), 2);
    // "Other" was inserted later and takes index 0, which puts "New" at index 1.
    EXPECT_EQ(rows[1].name, "New");
}

TEST_F(StoreTest, AFailingStatementIsRaisedToTheCaller) {
    {
        raw_db::Db db(path());
        // Done while the store is open, so its next statements on this table fail inside SQLite. A
        // write and a read are both tried, since an empty list from the read would hide the error.
        db.exec("DROP TABLE favorites");
    }
    EXPECT_THROW(await(store->addFavorite(1, favourite("u", Kind::live, "A"))), StoreError);
    EXPECT_THROW(await(store->listFavorites(1)), StoreError);
}

TEST_F(StoreTest, DeleteProfileLeavesNoRowsOfIt) {
    const qint64 a = await(store->upsertProfile(named("A")));
    const qint64 b = await(store->upsertProfile(named("B")));
    // Both profiles get the same uids, so a delete that matched on the uid alone would also take
    // rows from b. The entries are made with the default kind movie but saved and read back as
    // live: the kind given to the call decides the section.
    for (qint64 id : {a, b}) {
        await(store->addFavorite(id, favourite("u1", Kind::live, "One")));
        await(store->saveProgress(id, progressOf("p1", 10, 100)));
        await(store->saveLibrarySection(id, Kind::live, makeEntries(5, "ch")));
    }
    await(store->deleteProfile(a));
    raw_db::Db db(path());
    // Counted through a raw connection, which finds rows that a listing of the store might filter
    // out.
    for (const char* table : {"favorites", "progress", "library"})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE profile_id = %2").arg(table).arg(a)), "0");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM profiles WHERE id = %1").arg(a)), "0");
    // The other profile keeps all five channels and its favourite.
    EXPECT_EQ(await(store->readLibrarySection(b, Kind::live)).size(), 5);
    EXPECT_EQ(await(store->listFavorites(b)).size(), 1);
}

TEST_F(StoreTest, SectionRoundTripKeepsOrderAndEveryField) {
    EntryList entries = makeEntries(300, QStringLiteral("Film "));
    EntryFields odd;
    odd.group = QStringLiteral("Ärger & Ünïcode ✓");
    odd.seriesId = QStringLiteral("77");
    odd.rating = 7.25;
    odd.added = 4102444800;
    // Placed inside the list, so a row that sorts differently by name or text encoding shows up as
    // a shift at index 10. The date 4102444800 is above 2147483647 and would not fit a signed
    // 32-bit integer, and the url and logo are empty.
    entries.insert(10, Entry(Kind::movie, QStringLiteral("Zürich — 東京"), QString(), odd));
    await(store->saveLibrarySection(1, Kind::movie, entries));

    const EntryList back = await(store->readLibrarySection(1, Kind::movie));
    ASSERT_EQ(back.size(), entries.size());
    // Entry by entry, so that a failure names the first index that differs instead of printing two
    // lists of 301 entries.
    for (qsizetype i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], entries[i]) << "entry " << i;
    EXPECT_EQ(back[10].kind(), Kind::movie);
    // Nothing was saved for these two sections. Reading them gives an empty list and raises
    // nothing.
    EXPECT_TRUE(await(store->readLibrarySection(1, Kind::series)).isEmpty());
    EXPECT_TRUE(await(store->readLibrarySection(2, Kind::movie)).isEmpty());

    // A second save replaces the section, and leaves the other kinds alone.
    await(store->saveLibrarySection(1, Kind::live, makeEntries(3, "ch", Kind::live)));
    // Two rows take the place of 301. If the save only overwrote matching positions, 299 old films
    // would remain behind them.
    await(store->saveLibrarySection(1, Kind::movie, makeEntries(2, "new ")));
    const EntryList replaced = await(store->readLibrarySection(1, Kind::movie));
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced[1].name(), "new 1");
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::live)).size(), 3);
    // The whole library at once: each kind in its own list, the other profile's rows not among them.
    await(store->saveLibrarySection(2, Kind::series, makeEntries(4, "other ", Kind::series)));
    const Library all = await(store->readLibrary(1));
    EXPECT_EQ(all.live().size(), 3);
    EXPECT_EQ(all.movies(), replaced);
    EXPECT_TRUE(all.series().isEmpty());
    EXPECT_TRUE(await(store->readLibrary(3)).isEmpty());
    // ord is the index in the list given.
    raw_db::Db db(path());
    // The query names no profile. That is enough here, because profile 2 was only given series.
    EXPECT_EQ(db.column("SELECT ord FROM library WHERE kind = 'movie' ORDER BY ord"), QStringList({"0", "1"}));
}

TEST_F(StoreTest, FailureInTheMiddleOfASectionLeavesThePreviousRows) {
    const EntryList before = makeEntries(100, QStringLiteral("Before "));
    await(store->saveLibrarySection(1, Kind::movie, before));
    {
        // A real SQLite failure at the 151st insert, from a trigger added behind the store's back.
        raw_db::Db db(path());
        db.exec("CREATE TRIGGER fail_mid BEFORE INSERT ON library WHEN NEW.name = 'poison' "
                "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
    EntryList after = makeEntries(300, QStringLiteral("After "));
    // Index 150 is the 151st row, so 150 inserts have gone through when the trigger stops the
    // save. Keeping the old rows then takes a rollback of the whole section, not just of the
    // failing statement.
    after[150] = Entry(Kind::movie, QStringLiteral("poison"), QString());
    try {
        await(store->saveLibrarySection(1, Kind::movie, after));
        FAIL() << "the save should have failed";
    } catch (const StoreError& e) {
        // The text raised by the trigger has to reach the caller. It also proves that the save
        // failed for the intended reason and not for another one.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("injected failure")) << e.what();
    }
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)), before);
    // The connection is still usable: no transaction was left open.
    await(store->saveLibrarySection(1, Kind::movie, makeEntries(4, "Later ")));
    // The trigger is still in the file, but it stops only a row named 'poison', so these four go
    // in.
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)).size(), 4);
}

TEST_F(StoreTest, ReadOfUpgradedRowsWithNullColumnsGivesEmptyValues) {
    {
        raw_db::Db db(path());
        // The columns left out are NULL in the row, as they are in rows written before a column
        // was added.
        db.exec("INSERT INTO library (profile_id, kind, ord, name) VALUES (3, 'series', 0, 'Only a name')");
    }
    const EntryList back = await(store->readLibrarySection(3, Kind::series));
    ASSERT_EQ(back.size(), 1);
    // Equal to an entry built without any fields: NULL texts read as empty, and NULL numbers as
    // the defaults of the record.
    EXPECT_EQ(back[0], Entry(Kind::series, QStringLiteral("Only a name"), QString()));
}

TEST_F(StoreTest, FavoritesReplaceRemoveClearAndNewestFirst) {
    await(store->addFavorite(1, favourite("a", Kind::live, "A", "News")));
    await(store->addFavorite(1, favourite("b", Kind::movie, "B")));
    // Same profile and uid as the first call, so the row count stays at 2.
    await(store->addFavorite(1, favourite("a", Kind::live, "A again")));
    await(store->addFavorite(2, favourite("a", Kind::live, "Other profile")));
    auto rows = await(store->listFavorites(1));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].uid, "a"); // re-added: newest, replaced whole
    EXPECT_EQ(rows[0].name, "A again");
    // The first "a" was in the group News and the second came without one, so nothing may be
    // carried over from the old row.
    EXPECT_TRUE(rows[0].group.isEmpty());
    EXPECT_TRUE(rows[0].createdAt > 0);
    EXPECT_EQ(rows[1].kind, Kind::movie);
    await(store->removeFavorite(1, "a"));
    rows = await(store->listFavorites(1));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].uid, "b");
    await(store->clearFavorites(1));
    EXPECT_TRUE(await(store->listFavorites(1)).isEmpty());
    // Profile 2 also has a favourite "a". It survives both the removal by uid and the clearing,
    // since each is limited to one profile.
    EXPECT_EQ(await(store->listFavorites(2)).size(), 1);
}

TEST_F(StoreTest, ContinueWatchingThresholdAndUnknownDuration) {
    // The limit is 92 percent and belongs to the finished side: 92000 of 100000 is dropped from
    // the list, 91999 stays. With a duration of 0 or -1 no share can be worked out, so such rows
    // stay listed.
    await(store->saveProgress(1, progressOf("at92", 92000, 100000)));
    await(store->saveProgress(1, progressOf("below92", 91999, 100000)));
    await(store->saveProgress(1, progressOf("noDuration", 5000, 0)));
    await(store->saveProgress(1, progressOf("negative", 5000, -1)));
    QStringList uids;
    for (const Progress& p : await(store->listProgress(1)))
        uids << p.uid;
    // Sorted because the order is not under test here, and saves this close together may carry the
    // same time.
    uids.sort();
    EXPECT_EQ(uids, QStringList({"below92", "negative", "noDuration"}));
    // Finished rows drop out of the list but are not deleted.
    EXPECT_EQ(await(store->getProgress(1, "at92")), 92000);
}

TEST_F(StoreTest, ContinueWatchingKeepsThirtyNewestAndTheRestStillAnswers) {
    // One more than the list holds. The duration of 0 keeps each row unfinished, so only the limit
    // of thirty can remove one.
    for (int i = 0; i < 31; ++i)
        await(store->saveProgress(1, progressOf(QStringLiteral("u%1").arg(i), 1000 + i, 0)));
    {
        raw_db::Db db(path());
        // The times are set by hand because saves in a tight loop may share one. Position 1000 + i
        // becomes time 2000 + i, so u30 gets 2030 and u0 gets 2000.
        db.exec("UPDATE progress SET updated_at = 1000 + position_ms"); // u0 oldest ... u30 newest
    }
    const auto rows = await(store->listProgress(1));
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.first().uid, "u30");
    EXPECT_EQ(rows.first().updatedAt, 1000 + 1030);
    // u0 is the one that falls off the end. It is still in the table, so its position can be asked
    // for by uid.
    EXPECT_EQ(rows.last().uid, "u1");
    EXPECT_EQ(await(store->getProgress(1, "u0")), 1000);
}

TEST_F(StoreTest, ProgressReplaceMissingNullAndClearByKind) {
    await(store->saveProgress(1, progressOf("m", 10, 100)));
    await(store->saveProgress(1, progressOf("m", 20, 100)));
    EXPECT_EQ(await(store->getProgress(1, "m")), 20);
    // A missing row, a row of another profile and a NULL position all give 0. A caller cannot tell
    // them from a film stopped at the very start.
    EXPECT_EQ(await(store->getProgress(1, "absent")), 0);
    EXPECT_EQ(await(store->getProgress(2, "m")), 0);
    {
        raw_db::Db db(path());
        db.exec("INSERT INTO progress (profile_id, uid, kind, position_ms, duration_ms, updated_at) "
                "VALUES (1, 'nullpos', 'series', NULL, 0, 1)");
    }
    EXPECT_EQ(await(store->getProgress(1, "nullpos")), 0);
    // Removes the movie row "m" only. The series row put in by hand is what must be left.
    await(store->clearProgressKind(1, Kind::movie));
    EXPECT_EQ(await(store->getProgress(1, "m")), 0);
    const auto left = await(store->listProgress(1));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].kind, Kind::series);
}

TEST_F(StoreTest, OperationsRunInCallOrder) {
    // Neither write is awaited; the read queued after them sees both.
    auto first = store->saveLibrarySection(1, Kind::movie, makeEntries(2000, "First "));
    // The first write is far larger than the second. If the short one could overtake it, the read
    // would find 2000 entries instead of 3.
    auto second = store->saveLibrarySection(1, Kind::movie, makeEntries(3, "Second "));
    const EntryList back = await(store->readLibrarySection(1, Kind::movie));
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].name(), "Second 0");
}

TEST_F(StoreTest, QueuedSectionWriteFinishesBeforeTheDestructorCloses) {
    // Large enough that the write is probably still waiting or running when the store is destroyed
    // a moment later.
    const EntryList big = makeEntries(50000, QStringLiteral("Big "));
    {
        // Started without waiting, then the store goes away at once.
        [[maybe_unused]] auto task = store->saveLibrarySection(1, Kind::movie, big);
        // Runs the destructor while the task object is still alive, as that goes only at the end
        // of the block. The destructor has to let the queued write finish before it closes the
        // connection.
        store.reset();
    }
    store.emplace();
    await(store->open(path()));
    // Compared in full, since a write that was cut short would leave no rows or only some of them.
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)), big);
}

TEST_F(StoreTest, QueuedSectionWriteFinishesBeforeClose) {
    const EntryList big = makeEntries(20000, QStringLiteral("Big "));
    [[maybe_unused]] auto task = store->saveLibrarySection(1, Kind::movie, big);
    // The close is queued behind the write, so awaiting it also waits for the 20000 rows.
    await(store->close());
    // Closed: later operations raise instead of hanging.
    EXPECT_THROW(await(store->listProfiles()), StoreError);
    // Either the write-ahead log is gone or it is empty. Content left in it would mean that the
    // rows had not yet been moved into the main file.
    EXPECT_FALSE(QFile::exists(path() + "-wal") && QFileInfo(path() + "-wal").size() > 0);
    // A closed store can be opened again: this is the same object, not a new one.
    await(store->open(path()));
    EXPECT_EQ(await(store->readLibrarySection(1, Kind::movie)).size(), big.size());
}

TEST(StoreOpen, OperationBeforeOpenRaises) {
    Store store;
    // Without a connection the call has to raise an error. An empty list would look like a file
    // without profiles.
    EXPECT_THROW(await(store.listProfiles()), StoreError);
}

TEST(StoreOpen, FailureToCreateTheFileRaises) {
    TempSupportDir dir;
    Store store;
    // SQLite creates a missing file but not the directories above it, so this open cannot succeed.
    EXPECT_THROW(await(store.open(dir.file("missing/dir/kestrova.db"))), StoreError);
    // A directory where the file should be is not a damaged database: it is left alone.
    QDir(dir.path()).mkdir("kestrova.db");
    // The same object is used after its first open failed, so that failure must not stop a second
    // attempt from being made.
    EXPECT_THROW(await(store.open(dir.file("kestrova.db"))), StoreError);
    EXPECT_TRUE(QFileInfo(dir.file("kestrova.db")).isDir());
}
