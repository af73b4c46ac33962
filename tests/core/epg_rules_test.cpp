/*
 * Checks the programme-guide rules with fixed timestamps: what is on now or next, how times are
 * printed, how a live address becomes a catch-up address, which channels a filter keeps, and how
 * guide requests are queued and cached. The now and next rules take the current time as an
 * argument, so they need no real clock. The clock and address tests do depend on the local zone,
 * and pin it through TZ first. In the queue tests no network is involved: a callback records which
 * requests were started, and the test itself plays the server by calling answer or abandon.
 */
#include "core/rules/epg_rules.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <ctime>
#include <vector>

using namespace epg;

namespace {

// Times are seconds since the epoch, and an end of 0 stands for an unknown end.
EpgItem item(const char* title, qint64 start, qint64 end) {
    EpgItem e;
    e.title = QString::fromUtf8(title);
    e.start = start;
    e.end = end;
    return e;
}

// Reads the wall-clock time in whatever zone the process has at the moment of the call, so a
// ZoneScope has to be alive before this is used.
qint64 local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

// Local time set to another zone for the life of one test.
class ZoneScope {
public:
    // The old value is read before qputenv overwrites it. An unset variable and an empty one both
    // read as empty bytes, so _had is kept to tell whether to restore or to unset.
    explicit ZoneScope(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; without it, local-time conversions could go on using
        // the former zone.
        tzset();
    }
    // Runs on every way out of the scope, so later tests in the same process get back the zone
    // they started with.
    ~ZoneScope() {
        if (_had)
            qputenv("TZ", _old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    QByteArray _old;
};

TEST(EpgNowNext, OpenEndedCurrentAndFirstLaterStart) {
    const qint64 now = 10'000;
    // Listed out of order on purpose: list order decides, not time order.
    const QList<EpgItem> items{item("Done", 8'000, 9'000), item("Later", 12'000, 13'000),
                               item("Open", 9'500, 0), item("Soon", 11'000, 12'000)};
    // At 10,000 "Done" has been over since 9,000, while "Open" began at 9,500 and has no end, so
    // row 2 is current.
    EXPECT_EQ(nowIndex(items, now), 2);
    // Rows 1 and 3 both start after now. Row 3 starts sooner (11,000 against 12,000), but row 1
    // comes first in the list and wins.
    EXPECT_EQ(nextIndex(items, now), 1);
    EXPECT_EQ(progress(items[2], now), 0.0) << "an open end has no progress";
    EXPECT_EQ(airing(items[0], now), Airing::past);
    EXPECT_EQ(airing(items[2], now), Airing::now);
    EXPECT_EQ(airing(items[3], now), Airing::later);
    EXPECT_EQ(timeRange(items[2]), QString()) << "no times for an open end";
}

TEST(EpgNowNext, AllEndedGivesNeitherAndEveryRowIsPast) {
    const qint64 now = 10'000;
    // C ends one second before now: the last programme is not held over as current when nothing
    // follows it.
    const QList<EpgItem> items{item("A", 7'000, 8'000), item("B", 8'000, 9'000), item("C", 9'000, 9'999)};
    EXPECT_EQ(nowIndex(items, now), -1);
    EXPECT_EQ(nextIndex(items, now), -1);
    for (const EpgItem& i : items)
        EXPECT_EQ(airing(i, now), Airing::past);
    EXPECT_EQ(nowIndex({}, now), -1);
}

TEST(EpgNowNext, BoundariesAndProgress) {
    const EpgItem show = item("Show", 1'000, 2'000);
    // The start is inclusive and the end exclusive: at 1,000 the show is on with progress 0, at
    // 2,000 it is over with progress 1. Between them the share is (now - start) / (end - start),
    // so 1,500 gives 500 / 1,000 = 0.5. Before the start it stays at 0 instead of going negative.
    struct Case {
        qint64 now;
        bool current;
        double progress;
    } cases[] = {{999, false, 0.0}, {1'000, true, 0.0}, {1'500, true, 0.5}, {1'999, true, 0.999}, {2'000, false, 1.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(nowIndex({show}, c.now) == 0, c.current) << c.now;
        EXPECT_DOUBLE_EQ(progress(show, c.now), c.progress) << c.now;
    }
    // A programme of no length would divide by zero; the share is 0 instead.
    EXPECT_EQ(progress(item("Zero", 1'000, 1'000), 1'000), 0.0);
    // Ended at 0 is "no end", never past.
    EXPECT_EQ(airing(item("Unknown", 0, 0), 5), Airing::now);
}

TEST(EpgClock, LocalHoursAndMinutes) {
    const ZoneScope zone("Europe/Berlin");
    // Zero and negative times mean "no time" and give an empty text, not an hour on 1 January
    // 1970.
    EXPECT_EQ(clock(0), QString());
    EXPECT_EQ(clock(-5), QString());
    EXPECT_EQ(clock(local(2026, 3, 7, 7, 5)), QStringLiteral("07:05"));
    // Seconds are cut off, not rounded up to the next minute.
    EXPECT_EQ(clock(local(2026, 3, 7, 23, 59, 59)), QStringLiteral("23:59"));
    EXPECT_EQ(timeRange(item("T", local(2026, 3, 7, 21, 0), local(2026, 3, 7, 22, 30))),
              QStringLiteral("  ·  21:00–22:30"));
}

TEST(TimeshiftUrl, AddressTable) {
    // Has to come before the start time is computed and live through the loop, because both that
    // time and the stamp in the address go through the local zone.
    const ZoneScope zone("Europe/Berlin");
    const qint64 nine = local(2026, 3, 7, 21, 0);
    const QString base = QStringLiteral("http://host:8080");
    // The length is in whole minutes, rounded down: 45 * 60 + 59 = 2,759 seconds gives 45. An end
    // that is 0 or not after the start gives 60. The two segments after /live/ are carried over,
    // and the result ends in .ts even for an .m3u8 address. An empty expected text means the
    // address has no catch-up form.
    struct Case {
        const char* name;
        QString url;
        EpgItem item;
        QString expected;
    } cases[] = {
        {"90 minutes", base + "/live/ann/pw/1234.ts", item("P", nine, nine + 90 * 60),
         base + "/timeshift/ann/pw/90/2026-03-07:21-00/1234.ts"},
        {"end equal to start: 60", base + "/live/ann/pw/1234.ts", item("P", nine, nine),
         base + "/timeshift/ann/pw/60/2026-03-07:21-00/1234.ts"},
        {"end before start: 60", base + "/live/ann/pw/1234.ts", item("P", nine, nine - 600),
         base + "/timeshift/ann/pw/60/2026-03-07:21-00/1234.ts"},
        {"open end: 60", base + "/live/ann/pw/1234.ts", item("P", nine, 0),
         base + "/timeshift/ann/pw/60/2026-03-07:21-00/1234.ts"},
        {"45:59 gives 45", base + "/live/ann/pw/1234.ts", item("P", nine, nine + 45 * 60 + 59),
         base + "/timeshift/ann/pw/45/2026-03-07:21-00/1234.ts"},
        {".m3u8 matches like .ts", base + "/live/ann/pw/77.m3u8", item("P", nine + 5 * 60, nine + 35 * 60),
         base + "/timeshift/ann/pw/30/2026-03-07:21-05/77.ts"},
        {"path before /live/ stays", "https://h/a/b/live/u/p/5.ts", item("P", nine, nine + 3600),
         "https://h/a/b/timeshift/u/p/60/2026-03-07:21-00/5.ts"},
        {"abc.ts: no catch-up", base + "/live/ann/pw/abc.ts", item("P", nine, nine + 3600), ""},
        {"no /live/: no catch-up", base + "/movie/ann/pw/1234.ts", item("P", nine, nine + 3600), ""},
        {"no extension: no catch-up", base + "/live/ann/pw/1234", item("P", nine, nine + 3600), ""},
        {"extra segment: no catch-up", base + "/live/ann/pw/x/1234.ts", item("P", nine, nine + 3600), ""},
        {"M3U address: no catch-up", "http://iptv.example/stream/42.ts", item("P", nine, nine + 3600), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeshiftUrl(c.url, c.item), c.expected) << c.name;
}

TEST(TimeshiftUrl, StampFollowsTheLocalZone) {
    // 7 March 2026 20:05 UTC.
    const qint64 start = QDateTime(QDate(2026, 3, 7), QTime(20, 5), QTimeZone::utc()).toSecsSinceEpoch();
    const EpgItem show = item("P", start, start + 3600);
    const QString url = QStringLiteral("http://h/live/u/p/9.ts");
    QString berlin, newYork, tokyo;
    {
        // Each zone has its own block, so one scope has restored TZ before the next one saves it.
        const ZoneScope zone("Europe/Berlin");
        berlin = timeshiftUrl(url, show);
    }
    {
        const ZoneScope zone("America/New_York");
        newYork = timeshiftUrl(url, show);
    }
    {
        const ZoneScope zone("Asia/Tokyo");
        tokyo = timeshiftUrl(url, show);
    }
    // One instant, three stamps: 20:05 UTC is 21:05 in Berlin (UTC+1), 15:05 in New York (UTC-5,
    // still winter time on that day) and 05:05 on the following day in Tokyo (UTC+9).
    EXPECT_EQ(berlin, QStringLiteral("http://h/timeshift/u/p/60/2026-03-07:21-05/9.ts"));
    EXPECT_EQ(newYork, QStringLiteral("http://h/timeshift/u/p/60/2026-03-07:15-05/9.ts"));
    EXPECT_EQ(tokyo, QStringLiteral("http://h/timeshift/u/p/60/2026-03-08:05-05/9.ts"));
}

Entry channel(const QString& name, const QString& streamId) {
    EntryFields fields;
    fields.streamId = streamId;
    fields.url = QStringLiteral("http://h/live/u/p/") + streamId + QStringLiteral(".ts");
    return Entry(Kind::live, name, {}, fields);
}

TEST(FilterChannels, SearchTable) {
    const QList<Entry> live{channel("World News HD", "1"), channel("Sport One", "2"), channel("Kids Zone", "3"),
                            channel("Movies", "4"), channel("No Id News", "")};
    // Sets up three states: rows 1 and 3 have programmes, row 2 has a cached but empty list, and
    // rows 0 and 4 have no cache entry.
    QHash<QString, QList<EpgItem>> cache{{programmeKey(live[1]), {item("Evening News", 1, 2)}},
                                         {programmeKey(live[2]), {}},
                                         {programmeKey(live[3]), {item("Film", 1, 2)}}};
    // Null means nothing is cached for the id, which differs from a pointer to an empty list. The
    // pointer leads into the hash itself, so it must not be kept across a change to the cache.
    // Capturing by reference lets the last check below see the later inserts.
    const auto lookup = [&cache](const QString& id) -> const QList<EpgItem>* {
        const auto it = cache.constFind(id);
        return it == cache.constEnd() ? nullptr : &*it;
    };
    struct Case {
        const char* name;
        // The fields are the query, whether programme titles are searched too, and whether
        // channels without guide entries are hidden.
        ChannelFilter filter;
        QList<int> rows;
    } cases[] = {
        {"no query: everything", {}, {0, 1, 2, 3, 4}},
        {"capitals match a name", {"NEWS", false, false}, {0, 4}},
        {"spaces around the query", {"  news ", false, false}, {0, 4}},
        {"programme titles with the option", {"NEWS", true, false}, {0, 1, 4}},
        {"no match", {"weather", true, false}, {}},
        {"hide no-EPG keeps non-empty cached", {"", false, true}, {1, 3}},
        {"both filters", {"news", true, true}, {1}},
    };
    // Compared as vectors: the toolkit's == hands null to memcmp for two empty lists.
    const auto rows = [](const QList<int>& list) { return std::vector<int>(list.begin(), list.end()); };
    // For the "both filters" case, "news" matches rows 0 and 4 by name and row 1 by its title
    // "Evening News"; only row 1 of these has cached programmes, so it alone is left.
    for (const Case& c : cases)
        EXPECT_EQ(rows(filterChannels(live, c.filter, lookup)), rows(c.rows)) << c.name;

    // A title that arrives later brings its channel in on the next pass.
    cache.insert(programmeKey(live[0]), {});
    // Row 2 had an empty list until now. Row 0 gets an empty list above and still matches, by its
    // name.
    cache[programmeKey(live[2])] = {item("Cartoon news", 1, 2)};
    EXPECT_EQ(filterChannels(live, {"news", true, false}, lookup), (QList<int>{0, 1, 2, 4}));
}

// The fetch queue driven by hand: `started` records each request that took a slot.
struct QueueFixture {
    // Declared before the queue, whose callback appends to it: members are destroyed in reverse
    // order, so the list outlives the queue.
    QStringList started;
    // The callback holds this, so a fixture has to stay where it was built; a copy would still
    // write to the first one's list.
    FetchQueue queue{[this](const QString& id) { started.append(id); }};
};

TEST(FetchQueue, FourAtOnceThenNewestWaitingFirst) {
    QueueFixture f;
    for (int i = 1; i <= 10; ++i)
        f.queue.ensure(QString::number(i));
    EXPECT_EQ(f.started, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(f.queue.waiting(), 6);
    // Each answer frees one slot, which goes to the newest waiting request.
    struct Step {
        const char* answered;
        const char* startedNext;
    } steps[] = {{"2", "10"}, {"1", "9"}, {"10", "8"}, {"3", "7"}, {"4", "6"}, {"9", "5"}};
    // Requests 5 to 10 are waiting at the start. Answering 2 starts 10, answering 1 starts 9, and
    // so on down to 5, which has waited longest and goes last.
    for (const Step& s : steps) {
        f.queue.answer(QString::fromUtf8(s.answered), {});
        EXPECT_EQ(f.started.last(), QString::fromUtf8(s.startedNext)) << "after " << s.answered;
        EXPECT_EQ(f.queue.inFlight(), 4);
    }
    EXPECT_EQ(f.queue.waiting(), 0);
    EXPECT_EQ(f.started.size(), 10);
    // Asked again while cached, in flight or waiting: nothing new.
    for (const char* id : {"1", "5", "", "2"})
        f.queue.ensure(QString::fromUtf8(id));
    // 1 and 2 are cached, though with empty answers, 5 is in flight, and an empty id starts no
    // request.
    EXPECT_EQ(f.started.size(), 10);
}

TEST(FetchQueue, EarliestFilledIsDroppedAndFetchedAgainWhenAsked) {
    QueueFixture f;
    // Each id is answered before the next is asked for, so the cache fills in the order 0, 1, 2.
    // Going two past the limit pushes out exactly 0 and 1.
    for (int i = 0; i < FetchQueue::kCacheLimit + 2; ++i) {
        const QString id = QString::number(i);
        f.queue.ensure(id);
        f.queue.answer(id, {item("P", 1, 2)});
    }
    EXPECT_EQ(f.queue.cachedCount(), FetchQueue::kCacheLimit);
    EXPECT_FALSE(f.queue.isCached("0"));
    EXPECT_FALSE(f.queue.isCached("1"));
    EXPECT_TRUE(f.queue.isCached("2"));
    // Left unanswered until after the limit is raised, so that its answer can be used to go past
    // the old limit.
    f.queue.ensure("0");
    EXPECT_EQ(f.started.last(), QStringLiteral("0"));

    // A raised limit keeps everything; it never goes below 400.
    f.queue.setCacheLimit(100);
    EXPECT_EQ(f.queue.cacheLimit(), FetchQueue::kCacheLimit);
    f.queue.setCacheLimit(1000);
    f.queue.answer("0", {});
    f.queue.ensure("1");
    f.queue.answer("1", {});
    // The cache was full at kCacheLimit; the answers for 0 and 1 are added without pushing
    // anything out.
    EXPECT_EQ(f.queue.cachedCount(), FetchQueue::kCacheLimit + 2);
}

TEST(FetchQueue, AbandonedFetchFreesItsSlotWithoutCaching) {
    QueueFixture f;
    for (int i = 1; i <= 5; ++i)
        f.queue.ensure(QString::number(i));
    // 5 is the only request waiting. Giving up on 3 has to hand over the slot just as an answer
    // does, or 5 would not start.
    f.queue.abandon("3");
    EXPECT_FALSE(f.queue.isCached("3"));
    EXPECT_EQ(f.started.last(), QStringLiteral("5"));
    // An answer for a channel that is not in flight is not kept.
    f.queue.answer("9", {item("P", 1, 2)});
    EXPECT_FALSE(f.queue.isCached("9"));
}

} // namespace
