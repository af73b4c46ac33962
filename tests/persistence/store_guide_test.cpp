// Store: guide sources, programme imports in one transaction, now/next and ranges, the v4 -> v5 upgrade
// and the rebuild of early version-5 guide tables.
#include "core/store/store.h"
#include "core/xmltv/guide_import.h"
#include "core/xmltv/guide_match.h"
#include "raw_db.h"
#include "test_env.h"

#include <QDateTime>
#include <QFile>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::TempSupportDir;

namespace {

constexpr qint64 kT0 = 1709323200; // 2024-03-01 20:00 UTC
constexpr qint64 kHour = 3600;

// Formats a time as XMLTV writes it, in UTC with an explicit zero offset, so the result doesn't
// depend on the machine's time zone. kT0 becomes "20240301200000 +0000".
QString stamp(qint64 t) {
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(" +0000");
}

// One programme of a test guide. The text pointers aren't owned, so the strings behind them must
// live until guide() has built the document.
struct P {
    const char* channel;
    qint64 start;
    qint64 stop;
    const char* title;
};

// Builds an XMLTV document and runs it through the real importer, so the tests cover parsing and
// storing together. Each programme gets a description made from its title and two fixed
// categories, which lets a test notice fields that ended up on the wrong row. Text goes in
// unescaped, so titles must not contain characters such as & or <. By default only channel "a" is
// listed.
std::shared_ptr<const xmltv::ParsedGuide> guide(const std::vector<P>& programmes,
                                                const char* channels = "<channel id=\"a\"><display-name>A</display-name></channel>") {
    QString body = QStringLiteral("<tv>") + QString::fromUtf8(channels);
    for (const P& p : programmes)
        body += QStringLiteral("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4</title>"
                               "<desc>About %4</desc><category>News</category><category>Live</category></programme>")
                    .arg(stamp(p.start), stamp(p.stop), QString::fromUtf8(p.channel), QString::fromUtf8(p.title));
    body += QStringLiteral("</tv>");
    // The bytes need a named variable, because the string_view below only points at them and must
    // stay valid during the import.
    const QByteArray utf8 = body.toUtf8();
    return xmltv::importBody(std::string_view(utf8.constData(), std::size_t(utf8.size())), "en");
}

QStringList titles(const QList<GuideProgramme>& list) {
    QStringList out;
    for (const GuideProgramme& p : list)
        out << p.title;
    return out;
}

// Gives each test a new database with one playlist profile and one guide source, but no guide yet.
// Tests import through saveGuide() and read back through the store, and use a raw connection where
// the store's own answers wouldn't show leftover rows.
class StoreGuide : public testing::Test {
protected:
    void SetUp() override {
        await(store.open(dir.file(QStringLiteral("kestrova.db"))));
        profile = await(store.upsertProfile(Profile{0, "P", "h", "u", ProfileType::m3u}));
        // The sync returns the stored sources, and later calls refer to this one by the id it was
        // given.
        source = await(store.syncGuideSources(profile, {QStringLiteral("http://g/1.xml")})).first().id;
    }
    // The store's number for a guide channel id of the source; 0 when it has none.
    GuideKey key(const char* channel, qint64 shift = 0) {
        // Looks the number up through a separate connection to the same file, so tests can also
        // check channels that guideChannels() no longer offers. When no row matches, the
        // conversion of the empty result gives 0.
        raw_db::Db db(dir.file(QStringLiteral("kestrova.db")));
        const QString id = db.scalar(QStringLiteral("SELECT id FROM guide_channels WHERE source_id = %1 AND channel_id = '%2'")
                                         .arg(source)
                                         .arg(QString::fromUtf8(channel)));
        return GuideKey{source, id.toLongLong(), QString::fromUtf8(channel), shift};
    }
    // Reads 30 days to either side of kT0, which is wider than the schedules used here, so what is
    // missing from the result is missing from the store.
    QList<GuideProgramme> all(const char* channel = "a", qint64 shift = 0) {
        return await(store.guideProgrammes(profile, key(channel, shift), kT0 - 30 * 86400, kT0 + 30 * 86400));
    }
    // Detail rows whose programme is gone would be read by nothing and never removed.
    QString orphanDetails() {
        // A detail row belongs to the programme with the same profile, source, channel number and
        // start. The count is returned as text, so a clean result is "0".
        raw_db::Db db(dir.file(QStringLiteral("kestrova.db")));
        return db.scalar("SELECT count(*) FROM epg_detail d WHERE NOT EXISTS (SELECT 1 FROM epg e WHERE "
                         "e.profile_id = d.profile_id AND e.source_id = d.source_id AND e.channel = d.channel "
                         "AND e.start = d.start)");
    }
    TempSupportDir dir;
    Store store;
    qint64 profile = 0;
    qint64 source = 0;
};

} // namespace

TEST_F(StoreGuide, ImportStoresEveryFieldAndTheLaterDuplicateWins) {
    // The first two entries share channel and start, which together identify a programme within a
    // source. They differ in their stop, so the result shows which of them was kept.
    const auto g = guide({{"a", kT0, kT0 + kHour, "First"},
                          {"a", kT0, kT0 + kHour / 2, "Later duplicate"},
                          {"a", kT0 + kHour, kT0 + 2 * kHour, "Second"}});
    // The third argument is the time of the import and comes back as refreshedAt. The fourth is
    // the oldest time that is still kept, here seven days earlier.
    const GuideSource saved = await(store.saveGuide(source, g, kT0, kT0 - 7 * 86400));
    EXPECT_EQ(saved.refreshedAt, kT0);
    EXPECT_EQ(saved.error, "");
    const QList<GuideProgramme> list = all();
    EXPECT_EQ(titles(list), QStringList({"Later duplicate", "Second"}));
    // Half an hour and not a full one: the stop comes from the later entry along with its title.
    EXPECT_EQ(list[0].stop, kT0 + kHour / 2);
    EXPECT_EQ(list[0].description, "About Later duplicate");
    EXPECT_EQ(list[0].categories, QStringList({"News", "Live"}));
    const QList<GuideChannel> channels = await(store.guideChannels(profile));
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].names, QStringList{"A"});
}

TEST_F(StoreGuide, AGuideOfManyProgrammesKeepsEachOnesFields) {
    // Enough programmes for several full batches and a remainder, with repeats inside a batch and
    // one far from its first listing.
    std::deque<std::string> names; // stable addresses for the titles
    // P keeps bare pointers to the titles. A deque doesn't move its elements on push_back, while a
    // growing vector would move short strings and leave the earlier pointers dangling.
    std::vector<P> programmes;
    auto add = [&](const char* channel, qint64 start, qint64 stop, std::string title) {
        names.push_back(std::move(title));
        programmes.push_back({channel, start, stop, names.back().c_str()});
    };
    QStringList expectA, expectB;
    for (int i = 0; i < 150; ++i) {
        const std::string t = "a" + std::to_string(i);
        // The length grows by one second with each programme, from 1800 to 1949, so a stop that
        // slipped to a neighbouring row is noticed.
        add("a", kT0 + i * kHour, kT0 + i * kHour + 1800 + i, t);
        if (i % 40 == 0)
            add("a", kT0 + i * kHour, kT0 + i * kHour + 1800 + i, t + " again");
        // Programmes 0, 40, 80 and 120 are repeated at once and end up as "again". Number 5 is
        // repeated only at the very end of the document, by "a5 late". Each repeat replaces its
        // row, so 150 rows remain for "a".
        expectA << QString::fromStdString(i == 5 ? t + " late" : i % 40 == 0 ? t + " again" : t);
    }
    for (int i = 0; i < 70; ++i) {
        // Channel "b" starts ten minutes past each hour, so its times never coincide with those of
        // "a" and a mix-up of the channels shows.
        add("b", kT0 + i * kHour + 600, kT0 + i * kHour + 1200, "b" + std::to_string(i));
        expectB << QStringLiteral("b%1").arg(i);
    }
    // Adds the 225th entry of the document: 154 for "a", 70 for "b" and this one. It has the start
    // and stop of the sixth programme, so only the title and description change.
    add("a", kT0 + 5 * kHour, kT0 + 5 * kHour + 1805, "a5 late");
    // A cutoff of 0 keeps programmes of any age.
    await(store.saveGuide(source, guide(programmes), kT0, 0));
    const QList<GuideProgramme> a = all("a");
    const QList<GuideProgramme> b = all("b");
    EXPECT_EQ(titles(a), expectA);
    EXPECT_EQ(titles(b), expectB);
    for (const QList<GuideProgramme>& list : {a, b}) {
        for (const GuideProgramme& p : list) {
            EXPECT_EQ(p.description, QStringLiteral("About ") + p.title);
            EXPECT_EQ(p.categories, QStringList({"News", "Live"})) << p.title.toStdString();
        }
    }
    // Results come in order of start, so the index is also the number of hours after kT0.
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].start, kT0 + i * kHour);
        EXPECT_EQ(a[i].stop, kT0 + i * kHour + 1800 + i);
    }
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(b[i].stop, kT0 + i * kHour + 1200);
}

TEST_F(StoreGuide, NowAndNextWithShiftsGapsAndOverlaps) {
    std::vector<P> programmes = {{"a", kT0, kT0 + kHour, "One"},
                                 {"a", kT0 + kHour, kT0 + 2 * kHour, "Two"},
                                 // A long programme with a short one inside it.
                                 {"b", kT0, kT0 + 3 * kHour, "Long"},
                                 {"b", kT0 + kHour, kT0 + kHour + 600, "Inside"},
                                 {"b", kT0 + 4 * kHour, kT0 + 5 * kHour, "After a gap"},
                                 // Longer than the few hours now/next reads first.
                                 {"c", kT0, kT0 + 6 * kHour, "Six hours"},
                                 {"c", kT0 + 6 * kHour, kT0 + 7 * kHour, "After six"}};
    // More short programmes in those hours than it reads there.
    const char* const shortTitles[] = {"d0",  "d1",  "d2",  "d3",  "d4",  "d5",  "d6",  "d7",  "d8",  "d9",
                                       "d10", "d11", "d12", "d13", "d14", "d15", "d16", "d17", "d18", "d19"};
    // Channel "d" gets twenty programmes of ten minutes back to back, from kT0 to 200 minutes
    // later.
    for (int i = 0; i < 20; ++i)
        programmes.push_back({"d", kT0 + i * 600, kT0 + (i + 1) * 600, shortTitles[i]});
    await(store.saveGuide(source, guide(programmes), kT0, 0));
    // One question and its expected answer. An empty title means that there must be no programme
    // in that place.
    struct Case {
        const char* channel;
        qint64 at;
        qint64 shift;
        const char* now;
        const char* next;
    };
    // A programme runs from its start up to but not including its stop. When several run at once,
    // the one that started last is "now": on "b" after 65 minutes both "Long" and "Inside" run,
    // and "Inside" wins. On "d", minute 185 falls into the slot from 180 to 190, which is d18, and
    // minute 200 is the stop of d19, so nothing is left.
    const std::vector<Case> cases = {
        {"a", kT0 + 60, 0, "One", "Two"},
        {"a", kT0 + kHour, 0, "Two", ""},          // the boundary belongs to the new programme
        {"a", kT0 - 60, 0, "", "One"},
        {"a", kT0 + 60, kHour, "", "One"},          // shifted one hour later: not yet started
        {"a", kT0 + kHour + 60, kHour, "One", "Two"},
        {"b", kT0 + kHour + 300, 0, "Inside", "After a gap"},
        {"b", kT0 + 2 * kHour, 0, "Long", "After a gap"}, // the short one ended, the long one runs on
        {"b", kT0 + 3 * kHour + 60, 0, "", "After a gap"},
        {"missing", kT0, 0, "", ""},
        {"c", kT0 + 5 * kHour, 0, "Six hours", "After six"},
        {"c", kT0 + 6 * kHour + 60, 0, "After six", ""},
        {"d", kT0 + 185 * 60, 0, "d18", "d19"},
        {"d", kT0 + 45 * 60, 0, "d4", "d5"},
        {"d", kT0 + 200 * 60, 0, "", ""},
    };
    QList<GuideKey> keys;
    for (const Case& c : cases) {
        const QList<NowNext> nn = await(store.nowNext(profile, {key(c.channel, c.shift)}, c.at));
        ASSERT_EQ(nn.size(), 1);
        // A missing programme is turned into a null QString, which compares equal to an empty one,
        // so one comparison covers both kinds of case.
        EXPECT_EQ(nn[0].now ? nn[0].now->title : QString(), QString::fromUtf8(c.now)) << c.channel << " " << c.at;
        EXPECT_EQ(nn[0].next ? nn[0].next->title : QString(), QString::fromUtf8(c.next)) << c.channel << " " << c.at;
    }
    const QList<NowNext> shifted = await(store.nowNext(profile, {key("a", kHour)}, kT0 + kHour + 60));
    // The shift is already added to the times handed back: the programme is stored at kT0 and
    // reported an hour later.
    EXPECT_EQ(shifted[0].now->start, kT0 + kHour);
    // Many channels in one call keep their order; empty keys give nothing.
    const QList<NowNext> many = await(store.nowNext(profile, {key("b"), GuideKey{}, key("a")}, kT0 + 60));
    // The unusable key still takes up its place in the answer, so callers can match results to
    // keys by index.
    ASSERT_EQ(many.size(), 3);
    EXPECT_EQ(many[0].now->title, "Long");
    EXPECT_FALSE(many[1].now || many[1].next);
    EXPECT_EQ(many[2].now->title, "One");
}

// The timeline's read: many channels over one slice of time in one go, each in key order, with what
// runs into the slice from before it and nothing that only touches its edges.
TEST_F(StoreGuide, AWindowOfChannelsReadsWhatOverlapsItForEachKey) {
    const char* channels = "<channel id=\"a\"><display-name>A</display-name></channel>"
                           "<channel id=\"b\"><display-name>B</display-name></channel>";
    // For the window from kT0 to two hours later, the first entry of "a" stops exactly at its
    // start and the last one begins exactly at its end. Neither overlaps it. The one on "b" covers
    // the window from both sides.
    await(store.saveGuide(source,
                          guide({{"a", kT0 - kHour, kT0, "Ends at the start"},
                                 {"a", kT0, kT0 + kHour, "First"},
                                 {"a", kT0 + kHour, kT0 + 2 * kHour, "Second"},
                                 {"a", kT0 + 2 * kHour, kT0 + 3 * kHour, "Starts at the end"},
                                 {"b", kT0 - 5 * kHour, kT0 + 5 * kHour, "Runs through"}},
                                channels),
                          kT0, 0));
    // The same channel appears twice with different shifts, so results can't be looked up by
    // channel alone.
    const QList<GuideKey> keys = {key("b"), GuideKey{}, key("a"), key("a", kHour)};
    const QList<QList<GuideProgramme>> got = await(store.guideWindow(profile, keys, kT0, kT0 + 2 * kHour));
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(titles(got[0]), QStringList({"Runs through"}));
    EXPECT_TRUE(got[1].isEmpty()) << "a channel without a guide";
    EXPECT_EQ(titles(got[2]), QStringList({"First", "Second"}));
    EXPECT_EQ(got[2][0].start, kT0);
    // Programmes are returned with their own full times. They aren't cut to the window.
    EXPECT_EQ(got[2][0].stop, kT0 + kHour);
    // Shifted an hour later, the hour before the window runs into it and the last one leaves it.
    EXPECT_EQ(titles(got[3]), QStringList({"Ends at the start", "First"}));
    // Stored an hour before kT0 and moved by the shift to kT0. "Second" moves to kT0 plus two
    // hours, the end of the window, and drops out.
    EXPECT_EQ(got[3][0].start, kT0);
    // Start and end are equal, so nothing can overlap, even though "First" begins at that very
    // second.
    EXPECT_TRUE(await(store.guideWindow(profile, keys, kT0, kT0)).at(2).isEmpty()) << "an empty window";
}

TEST_F(StoreGuide, RefreshReplacesTheScheduleFromItsFirstProgrammeAndKeepsTheWindow) {
    const qint64 day = 86400;
    // The first import uses a cutoff of ten days, so even the programme from nine days ago is
    // stored and the second import has something to remove.
    await(store.saveGuide(source,
                          guide({{"a", kT0 - 9 * day, kT0 - 9 * day + kHour, "Too old"},
                                 {"a", kT0 - 3 * day, kT0 - 3 * day + kHour, "Catch-up"},
                                 {"a", kT0, kT0 + kHour, "Old plan"},
                                 {"a", kT0 + kHour, kT0 + 2 * kHour, "Old plan later"}}),
                          kT0 - 10 * day, kT0 - 10 * day));
    EXPECT_EQ(all().size(), 4);
    // Asks for now/next with the key looked up anew each time and gives the title, or an empty
    // string when nothing is on.
    const auto nowAt = [&](qint64 t) {
        const NowNext nn = await(store.nowNext(profile, {key("a")}, t)).first();
        return nn.now ? nn.now->title : QString();
    };
    // Asked before the refresh on purpose: if the store went on using an answer from before the
    // import, the same question further down would still give "Old plan".
    EXPECT_EQ(nowAt(kT0 + 60), "Old plan");
    // The next day's guide starts at kT0 and shifts the schedule by half an hour.
    await(store.saveGuide(source,
                          guide({{"a", kT0, kT0 + kHour / 2, "New plan"},
                                 {"a", kT0 + kHour / 2, kT0 + 2 * kHour, "New plan later"}}),
                          kT0, kT0 - 7 * day));
    // "Too old" lies before the seven-day cutoff and goes. "Catch-up" is three days old and ends
    // before the new guide begins, so it stays. Both old plans start at or after kT0, the first
    // start in the new guide, and are replaced, including the one at kT0 plus an hour that has no
    // counterpart with the same start.
    EXPECT_EQ(titles(all()), QStringList({"Catch-up", "New plan", "New plan later"}));
    EXPECT_EQ(all()[1].description, "About New plan");
    EXPECT_EQ(nowAt(kT0 + 60), "New plan");
    // Programmes that were replaced or aged out must take their detail rows with them.
    EXPECT_EQ(orphanDetails(), "0");
}

TEST_F(StoreGuide, ChannelsKeepTheirNumbersAcrossRefreshesAndOnlyListedOnesAreOffered) {
    const qint64 day = 86400;
    // Channel "c" has a programme but no channel element. Its programme is stored, yet the channel
    // isn't offered in the list.
    await(store.saveGuide(source,
                          guide({{"a", kT0 - 3 * day, kT0 - 3 * day + kHour, "Catch-up"},
                                 {"b", kT0 - 3 * day, kT0 - 3 * day + kHour, "B before"},
                                 {"c", kT0, kT0 + kHour, "Only in programmes"}},
                                "<channel id=\"a\"><display-name>A</display-name></channel>"
                                "<channel id=\"b\"><display-name>B</display-name></channel>"),
                          kT0 - 3 * day, kT0 - 10 * day));
    const QList<GuideChannel> first = await(store.guideChannels(profile));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].id, "a");
    EXPECT_EQ(first[1].id, "b");
    // The number is the store's own short key for a channel, apart from the text id. Programmes
    // are found through it, so it must differ between channels and stay the same across imports.
    EXPECT_NE(first[0].channel, first[1].channel);
    // This guide leaves out "b" and "c". They are no longer offered, but their rows stay as long
    // as a stored programme needs them.
    await(store.saveGuide(source,
                          guide({{"a", kT0, kT0 + kHour, "Today"}},
                                "<channel id=\"a\"><display-name>A renamed</display-name></channel>"),
                          kT0, kT0 - 7 * day));
    const QList<GuideChannel> second = await(store.guideChannels(profile));
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].id, "a");
    EXPECT_EQ(second[0].names, QStringList{"A renamed"});
    // What the matcher gives now still reaches the programmes of the earlier import.
    const std::optional<GuideKey> a = GuideMatcher(second).match(QStringLiteral("A"), QString(), QString());
    ASSERT_TRUE(a);
    // If the refresh had given "a" a new number, the catch-up programme stored under the old one
    // would be out of reach.
    EXPECT_EQ(a->channel, first[0].channel);
    const QList<GuideProgramme> programmes =
        await(store.guideProgrammes(profile, *a, kT0 - 30 * day, kT0 + 30 * day));
    EXPECT_EQ(titles(programmes), QStringList({"Catch-up", "Today"}));
    EXPECT_EQ(all("b").first().title, "B before");
    // This programme starts at kT0, just like the new guide, and still survives: an import
    // replaces the schedule only of channels that it has programmes for.
    EXPECT_EQ(all("c").first().title, "Only in programmes");
    // Once its last programme ages out, an unlisted channel goes.
    await(store.saveGuide(source, guide({{"a", kT0 + 5 * day, kT0 + 5 * day + kHour, "Later"}}), kT0 + 5 * day,
                          kT0 + 2 * day));
    // 0 means that no row was found. The last import moved the cutoff to two days after kT0, past
    // the only programmes of "b" and "c".
    EXPECT_EQ(key("b").channel, 0);
    EXPECT_EQ(key("c").channel, 0);
    // "a" is still listed and keeps its number, although its earlier programmes have aged out as
    // well.
    EXPECT_EQ(key("a").channel, first[0].channel);
    EXPECT_EQ(orphanDetails(), "0");
}

TEST_F(StoreGuide, TheLaterDuplicateReplacesEveryField) {
    // Written out by hand because guide() gives each programme a description and categories. Here
    // the first entry fills the optional fields and the second, with the same channel and start,
    // has only a title.
    const QByteArray body = QStringLiteral(
        "<tv><channel id=\"a\"><display-name>A</display-name></channel>"
        "<programme start=\"%1\" stop=\"%2\" channel=\"a\" catchup-id=\"c1\"><title>First</title>"
        "<sub-title>Part one</sub-title><desc>Long</desc><category>News</category>"
        "<episode-num system=\"onscreen\">E1</episode-num><icon src=\"http://i/1.png\"/></programme>"
        "<programme start=\"%1\" stop=\"%2\" channel=\"a\"><title>Second</title></programme></tv>")
                                 .arg(stamp(kT0), stamp(kT0 + kHour))
                                 .toUtf8();
    await(store.saveGuide(source, xmltv::importBody(std::string_view(body.constData(), std::size_t(body.size())), "en"),
                          kT0, 0));
    const QList<GuideProgramme> list = all();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].title, "Second");
    // Fields that the later entry lacks must end up empty. Filling only the fields that are
    // present would leave "Part one" and the others from the first entry under the new title.
    EXPECT_EQ(list[0].subTitle, "");
    EXPECT_EQ(list[0].description, "");
    EXPECT_EQ(list[0].categories, QStringList());
    EXPECT_EQ(list[0].episode, "");
    EXPECT_EQ(list[0].icon, "");
    EXPECT_EQ(list[0].catchupId, "");
}

TEST_F(StoreGuide, AFailedRefreshKeepsWhatWasStoredAndSaysWhy) {
    await(store.saveGuide(source, guide({{"a", kT0, kT0 + kHour, "Kept"}}), kT0, 0));
    // A save that fails part-way (its scratch file is gone) changes nothing.
    auto broken = std::const_pointer_cast<xmltv::ParsedGuide>(guide({{"a", kT0, kT0 + kHour, "Lost"}}));
    // The imported programmes are held in a file on disk and not in memory, so removing it lets
    // the save begin and then fail when it reads them.
    QFile::remove(broken->programmes->path());
    // The time differs from the first import by ten seconds, so a failed save that still moved
    // refreshedAt would be caught below.
    EXPECT_ANY_THROW(await(store.saveGuide(source, broken, kT0 + 10, 0)));
    EXPECT_EQ(titles(all()), QStringList{"Kept"});
    // Imports write in rollback mode; the file is back in WAL mode after a success and a failure alike.
    EXPECT_EQ(raw_db::Db(dir.file(QStringLiteral("kestrova.db"))).scalar("PRAGMA journal_mode"), "wal");
    // Recording a failure sets the error and the time of the attempt, while refreshedAt still
    // names the last import that worked. The stored guide stays usable.
    const GuideSource failed = await(store.recordGuideFailure(source, QStringLiteral("HTTP 502"), kT0 + 20));
    EXPECT_EQ(failed.error, "HTTP 502");
    EXPECT_EQ(failed.triedAt, kT0 + 20);
    EXPECT_EQ(failed.refreshedAt, kT0);
    EXPECT_EQ(titles(all()), QStringList{"Kept"});
}

TEST_F(StoreGuide, SourcesFollowThePlaylistAndGoWithTheirProgrammes) {
    await(store.saveGuide(source, guide({{"a", kT0, kT0 + kHour, "x"}}), kT0, 0));
    // Set before the sync so that the test can tell an updated source from one that was removed
    // and added again, which would lose the offset.
    await(store.setGuideSourceOffset(source, 1.5));
    // Sources are matched by address. The second one already exists and keeps its id, offset and
    // programmes. Only its place in the order changes.
    QList<GuideSource> sources =
        await(store.syncGuideSources(profile, {QStringLiteral("http://g/2.xml"), QStringLiteral("http://g/1.xml")}));
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].url, "http://g/2.xml");
    EXPECT_EQ(sources[1].id, source);
    EXPECT_EQ(sources[1].offsetHours, 1.5);
    EXPECT_EQ(all().size(), 1);
    // Channels come in the sources' order, whichever source was read first.
    await(store.saveGuide(sources[0].id, guide({{"z", kT0, kT0 + kHour, "z"}},
                                               "<channel id=\"z\"><display-name>Z</display-name></channel>"),
                          kT0, 0));
    // Source id and channel id are joined into one string, so a single comparison checks both the
    // order and which source each channel belongs to.
    QStringList order;
    for (const GuideChannel& c : await(store.guideChannels(profile)))
        order << QStringLiteral("%1:%2").arg(c.sourceId).arg(c.id);
    EXPECT_EQ(order, QStringList({QStringLiteral("%1:z").arg(sources[0].id), QStringLiteral("%1:a").arg(source)}));
    // Taken while the channel still exists. After the removal the lookup in key() would find no
    // row and give 0.
    const GuideKey before = key("a");
    EXPECT_EQ(await(store.nowNext(profile, {before}, kT0 + 60)).first().now->title, "x");
    // Leaving an address out of the list removes its source, and the channels and programmes go
    // with it.
    sources = await(store.syncGuideSources(profile, {QStringLiteral("http://g/2.xml")}));
    EXPECT_EQ(sources.size(), 1);
    EXPECT_TRUE(all().isEmpty());
    // Stricter than the check before it: all() looks the channel up again and gets number 0, while
    // this key still carries the old number and would find any programme left under it.
    EXPECT_FALSE(await(store.nowNext(profile, {before}, kT0 + 60)).first().now);
    // Only the remaining source's channel is left.
    const QList<GuideChannel> left = await(store.guideChannels(profile));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].sourceId, sources[0].id);
    EXPECT_EQ(left[0].id, "z");
    // Deleting the playlist takes its guide along.
    const qint64 other = sources[0].id;
    // This guide lists only "a", so "z" is no longer offered and the first channel below is "a".
    await(store.saveGuide(other, guide({{"a", kT0, kT0 + kHour, "y"}}), kT0, 0));
    const GuideChannel otherChannel = await(store.guideChannels(profile)).first();
    const GuideKey otherKey{other, otherChannel.channel, otherChannel.id, 0};
    // Read once while the guide exists, so that the same question after the deletion also shows
    // whether an old answer was kept.
    EXPECT_EQ(await(store.nowNext(profile, {otherKey}, kT0 + 60)).first().now->title, "y");
    await(store.deleteProfile(profile));
    EXPECT_TRUE(await(store.guideSources(profile)).isEmpty());
    EXPECT_FALSE(await(store.nowNext(profile, {otherKey}, kT0 + 60)).first().now);
    // The tables are counted directly, because rows left behind by a deleted profile wouldn't show
    // up in any query made for that profile.
    raw_db::Db db(dir.file(QStringLiteral("kestrova.db")));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM epg"), "0");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM epg_detail"), "0");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM guide_channels"), "0");
}

TEST_F(StoreGuide, TheViewersOwnSourceGoesWithEveryRowOfItsProgrammes) {
    // Added by its own call and not through the playlist sync. It exists next to the source from
    // SetUp, which has no guide in this test.
    const GuideSource own = await(store.addGuideSource(profile, QStringLiteral("http://mine/guide.xml")));
    await(store.saveGuide(own.id, guide({{"a", kT0, kT0 + kHour, "Mine"}}), kT0, 0));
    const QList<GuideChannel> channels = await(store.guideChannels(profile));
    ASSERT_EQ(channels.size(), 1);
    // Built from the offered channel, as key() only looks in the fixture's source.
    const GuideKey mine{own.id, channels[0].channel, channels[0].id, 0};
    EXPECT_EQ(await(store.nowNext(profile, {mine}, kT0 + 60)).first().now->title, "Mine");
    await(store.removeGuideSource(own.id));
    EXPECT_FALSE(await(store.nowNext(profile, {mine}, kT0 + 60)).first().now);
    // Whole tables can be counted here because this source was the only one with an import.
    raw_db::Db db(dir.file(QStringLiteral("kestrova.db")));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM epg_detail"), "0");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM guide_channels"), "0");
}

TEST(StoreGuideUpgrade, VersionFourFileKeepsItsDataAndGainsTheGuideTables) {
    TempSupportDir dir;
    const QString path = dir.file(QStringLiteral("kestrova.db"));
    {
        // A file as the version-4 program leaves it, with a row in each table it wrote.
        raw_db::Db db(path);
        // The old tables are created from fixed schema texts and not by the store, so the test
        // doesn't change along with the current schema. The block ends before the store opens the
        // file, which closes this connection.
        db.exec(raw_db::kV1);
        db.exec(raw_db::kV4Library);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("INSERT INTO profiles (name, host, username, type, created_at) VALUES ('Old', 'http://h', 'u', 'xtream', 5)");
        db.exec("INSERT INTO favorites VALUES (1, 'uid1', 'live', 'Fav', 'http://f', '', 'g', '', 6)");
        db.exec("INSERT INTO progress VALUES (1, 'uid2', 'movie', 'Film', '', 'http://m', 1000, 5000, 7)");
        db.exec("INSERT INTO library VALUES (1, 'live', 0, 'Chan', 'http://c', '', 'g', 'chan.id', '', '7', 0, 0)");
        // The old programme table has no source column, so its rows can't be assigned to a source.
        // The table is replaced and this row isn't carried over.
        db.exec("INSERT INTO epg VALUES ('chan.id', 1, 2, 'never read', '')");
        // open() goes by this number to decide which upgrade steps to run, so it has to match the
        // tables created above.
        db.exec("PRAGMA user_version = 4");
    }
    Store store;
    await(store.open(path));
    {
        raw_db::Db db(path);
        // One open takes the file all the way from version 4 to 6.
        EXPECT_EQ(db.userVersion(), 6);
        EXPECT_TRUE(db.columns("epg").contains("source_id INTEGER"));
        // The index belonged to the old programme table and has to disappear with it.
        EXPECT_FALSE(db.objects().contains("index idx_epg_chan"));
    }
    EXPECT_EQ(await(store.listProfiles()).first().name, "Old");
    // Each field is given the value inserted above, so a column that was lost or swapped in the
    // upgrade makes the comparison fail.
    const Favourite stored{"uid1", Kind::live, "Fav", "http://f", "", "g", "", 6};
    EXPECT_EQ(await(store.listFavorites(1)), QList<Favourite>({stored}));
    EXPECT_EQ(await(store.getProgress(1, "uid2")), 1000);
    EXPECT_EQ(await(store.readLibrarySection(1, Kind::live)).first().tvgId(), "chan.id");
    const qint64 source = await(store.syncGuideSources(1, {QStringLiteral("http://h/xmltv.php")})).first().id;
    await(store.saveGuide(source, guide({{"a", kT0, kT0 + kHour, "New"}}), kT0, 0));
    const QList<GuideChannel> channels = await(store.guideChannels(1));
    ASSERT_EQ(channels.size(), 1);
    // Importing and reading after the upgrade shows that the new tables work, beyond merely being
    // there.
    EXPECT_EQ(await(store.nowNext(1, {GuideKey{source, channels[0].channel, channels[0].id, 0}}, kT0 + 1)).first().now->title, "New");

    // Reopening changes nothing; a version-5 file an older program marked 4 upgrades again.
    await(store.close());
    {
        raw_db::Db db(path);
        // Now the number says 4 while the newer guide tables already exist. The upgrade must cope
        // with tables that are already there.
        db.exec("PRAGMA user_version = 4");
    }
    Store again;
    await(again.open(path));
    raw_db::Db db(path);
    EXPECT_EQ(db.userVersion(), 6);
    EXPECT_EQ(await(again.listFavorites(1)).size(), 1);
    // Going up from version 4 starts the guide tables afresh, so the source added above is gone,
    // while the favourite stays.
    EXPECT_TRUE(await(again.guideSources(1)).isEmpty());
}

TEST(StoreGuideUpgrade, EarlyVersionFiveGuideTablesAreRebuiltAndSourcesKept) {
    TempSupportDir dir;
    const QString path = dir.file(QStringLiteral("kestrova.db"));
    {
        // Guide tables as the first version-5 program created them: one wide programme table keyed
        // by the channel's text id.
        raw_db::Db db(path);
        // Takes the old programme table and its index out of the schema text, because the wide
        // table created below has the same name. The text to remove must match the schema exactly,
        // or the second CREATE TABLE would clash with the first.
        db.exec(QString::fromUtf8(raw_db::kV1).replace(
            QStringLiteral("CREATE TABLE epg (channel_id TEXT, start INTEGER, \"end\" INTEGER, title TEXT, descr TEXT);"
                           "CREATE INDEX idx_epg_chan ON epg (channel_id);"),
            QString()));
        db.exec(raw_db::kV4Library);
        // The channel's text id is part of the primary key here, in place of the store's number
        // for the channel.
        db.exec("CREATE TABLE epg (profile_id INTEGER NOT NULL, source_id INTEGER NOT NULL, channel_id TEXT NOT NULL, "
                "start INTEGER NOT NULL, \"end\" INTEGER NOT NULL, title TEXT, descr TEXT, sub_title TEXT, "
                "categories TEXT, episode TEXT, icon TEXT, catchup_id TEXT, gen INTEGER, "
                "PRIMARY KEY (profile_id, source_id, channel_id, start)) WITHOUT ROWID");
        db.exec("CREATE TABLE guide_sources (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT NULL, "
                "url TEXT NOT NULL, ord INTEGER, offset_hours REAL, refreshed_at INTEGER DEFAULT 0, "
                "tried_at INTEGER DEFAULT 0, error TEXT DEFAULT '', programmes INTEGER DEFAULT 0, "
                "skipped INTEGER DEFAULT 0, gen INTEGER DEFAULT 0, UNIQUE (profile_id, url))");
        db.exec("CREATE TABLE guide_channels (source_id INTEGER NOT NULL, channel_id TEXT NOT NULL, names TEXT, "
                "icon TEXT, PRIMARY KEY (source_id, channel_id)) WITHOUT ROWID");
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("INSERT INTO profiles (name, created_at) VALUES ('Kept', 1)");
        db.exec("INSERT INTO favorites VALUES (1, 'uid1', 'live', 'Fav', 'http://f', '', 'g', '', 6)");
        // The refresh times are set to 1000 and the offset to 1.5, so the checks below can tell
        // values that were reset from values that were kept.
        db.exec("INSERT INTO guide_sources (profile_id, url, ord, offset_hours, refreshed_at, tried_at, programmes, gen) "
                "VALUES (1, 'http://g/1.xml', 0, 1.5, 1000, 1000, 1, 1)");
        db.exec("INSERT INTO guide_channels VALUES (1, 'a', 'A', '')");
        db.exec("INSERT INTO epg (profile_id, source_id, channel_id, start, \"end\", title, gen) "
                "VALUES (1, 1, 'a', 10, 20, 'Old', 1)");
        // The version number alone says 5, the same for any file of that version. The layout of
        // the guide tables is what makes this one an early file.
        db.exec("PRAGMA user_version = 5");
    }
    Store store;
    await(store.open(path));
    EXPECT_EQ(await(store.listFavorites(1)).size(), 1);
    // Kept with its offset, and due for a refresh at once.
    const QList<GuideSource> sources = await(store.guideSources(1));
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].offsetHours, 1.5);
    EXPECT_EQ(sources[0].refreshedAt, 0);
    EXPECT_EQ(sources[0].triedAt, 0);
    // Channels and programmes aren't converted. They come back with the next import, which the
    // reset refresh time calls for.
    EXPECT_TRUE(await(store.guideChannels(1)).isEmpty());
    await(store.saveGuide(sources[0].id, guide({{"a", kT0, kT0 + kHour, "New"}}), kT0, 0));
    const QList<GuideChannel> channels = await(store.guideChannels(1));
    ASSERT_EQ(channels.size(), 1);
    const QList<NowNext> nn = await(store.nowNext(1, {GuideKey{sources[0].id, channels[0].channel, channels[0].id, 0}}, kT0 + 1));
    EXPECT_EQ(nn.first().now->title, "New");
    // The start is that of the new import. The old row ran from 10 to 20 and must not show up.
    EXPECT_EQ(nn.first().now->start, kT0);
    await(store.close());
    // Opening again keeps what the new tables hold.
    Store again;
    await(again.open(path));
    EXPECT_EQ(await(again.guideChannels(1)).size(), 1);
    // Had the rebuild run a second time, this would be 0 again, as it was after the first opening.
    EXPECT_EQ(await(again.guideSources(1)).first().refreshedAt, kT0);
    raw_db::Db db(path);
    EXPECT_EQ(db.userVersion(), 6);
}
