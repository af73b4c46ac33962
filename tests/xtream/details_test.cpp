/*
 * Checks what XtreamClient makes of a provider's detail answers: episode lists, title information
 * and the short guide. The fixture tests put an answer or a fault for one action into the fake
 * provider, wait for the client's coroutine with await() and compare the result, so each step
 * depends on the provider state set before it. The plain tests at the end call the static text
 * helpers through XtreamClientTestAccess and need no server. Malformed entries are expected to be
 * dropped or blanked, while a failed request throws from episodes() and comes back empty from the
 * other calls.
 */
#include "xtream_fixture.h"

#include <QDateTime>
#include <QJsonDocument>

using testing_support::await;

TEST_F(XtreamFixture, EpisodesKeepTheProviderSeasonOrder) {
    auto client = makeClient();
    const QList<Episode> episodes = await(client->episodes(QStringLiteral("3001")));
    // An ASSERT, because the fixed indexes up to 5 below would run past the end of a shorter list.
    ASSERT_EQ(episodes.size(), 6);
    QStringList seasons;
    for (const Episode& e : episodes)
        seasons << e.season;
    // Sorting the seasons as text would give 1, 10, 2, so the two-digit season is what shows that
    // the order is not alphabetical.
    EXPECT_EQ(seasons, (QStringList{"1", "1", "2", "2", "10", "10"}));
    EXPECT_EQ(episodes[0].title, QStringLiteral("Pilot"));
    EXPECT_EQ(episodes[5].title, QStringLiteral("S10E2"));
    EXPECT_EQ(episodes[5].episodeNum, QStringLiteral("2"));
    EXPECT_EQ(episodes[5].url, server.baseUrl() + QStringLiteral("/series/user/pass/300122.mkv"));
}

TEST_F(XtreamFixture, EpisodeEdgeCases) {
    // Season 2 has five entries but only ids 1234 and "77" are usable: an empty id, a missing id
    // and a bare string are dropped. Season 3 is not a list and adds nothing, and season 1 adds
    // one, which makes 2 + 0 + 1 = 3 episodes.
    provider->setDetail("get_series_info", "9", R"({"episodes":{
        "2":[{"id":1234,"episode_num":5,"title":""},
             {"id":"","title":"no id"},{"title":"id missing"},"not an object",
             {"id":"77","episode_num":"6","title":"Named","container_extension":"avi"}],
        "3":{"not":"a list"},
        "1":[{"id":"11","episode_num":null,"title":null,"container_extension":null}]}})");
    auto client = makeClient();
    const QList<Episode> episodes = await(client->episodes(QStringLiteral("9")));
    ASSERT_EQ(episodes.size(), 3);
    // A blank title is replaced by one built from season and episode number; the numeric 5 has to
    // become text for that.
    EXPECT_EQ(episodes[0].title, QStringLiteral("S2E5"));
    // Without a container_extension the address falls back to mp4. The id was a JSON number here
    // and must appear in plain digits.
    EXPECT_TRUE(episodes[0].url.endsWith(QStringLiteral("/1234.mp4")));
    EXPECT_EQ(episodes[1].title, QStringLiteral("Named"));
    EXPECT_TRUE(episodes[1].url.endsWith(QStringLiteral("/77.avi")));
    // Season 1 comes last because the answer lists it last. QJsonObject keeps its keys sorted, so
    // walking one would yield season 1 first and fail here.
    EXPECT_EQ(episodes[2].season, QStringLiteral("1"));
    // With title and episode_num both null, the built title ends after the E and the number stays
    // empty; neither null drops the episode.
    EXPECT_EQ(episodes[2].title, QStringLiteral("S1E"));
    EXPECT_EQ(episodes[2].episodeNum, QString());

    // Real answer: season "1" with two episodes.
    provider->setDetail(
        "get_series_info", "1",
        sharedFile(QStringLiteral("ektotv_xtream-api/snapshots/raw/show.json")).toStdString());
    // sharedFile() returns no bytes when the file cannot be opened, so a missing data directory
    // shows up as a failure from here on, not at the read.
    const QList<Episode> real = await(client->episodes(QStringLiteral("1")));
    ASSERT_EQ(real.size(), 2);
    EXPECT_EQ(real[1].title, QStringLiteral("Small Town Stories - S01E02 - Tuesday, February 25, 2025"));
    EXPECT_EQ(real[1].url, server.baseUrl() + QStringLiteral("/series/user/pass/935727.mp4"));

    // Other shapes give nothing; failures are raised for the episode picker.
    provider->setDetail("get_series_info", "8", R"({"episodes":[]})");
    EXPECT_TRUE(await(client->episodes(QStringLiteral("8"))).isEmpty());
    // Id 8 has just answered with an empty list, so the throw comes from the fault alone and
    // callers can tell "no episodes" from "request failed".
    provider->setActionFault("get_series_info", fake::Fault::statusCode(500, "<html>error</html>"));
    EXPECT_THROW(await(client->episodes(QStringLiteral("8"))), XtreamException);
    provider->setActionFault("get_series_info", fake::Fault::of(fake::Fault::Kind::Garbage));
    EXPECT_THROW(await(client->episodes(QStringLiteral("8"))), XtreamException);
}

TEST_F(XtreamFixture, TitleInformationTakesTheFirstNonBlankKey) {
    auto client = makeClient();
    const auto series = await(client->seriesInfo(QStringLiteral("3001")));
    EXPECT_EQ(series.size(), 10);
    EXPECT_EQ(series.value(QStringLiteral("cast")), QStringLiteral("Dee Actor"));
    EXPECT_EQ(series.value(QStringLiteral("year")), QStringLiteral("2021-03-04"));
    EXPECT_EQ(series.value(QStringLiteral("backdrop")), QStringLiteral("http://images.invalid/backdrop.jpg"));
    EXPECT_EQ(series.value(QStringLiteral("tmdb_id")), QStringLiteral("1399"));
    // value() returns an empty string for an absent key as well as for a blank one, so this line
    // holds in both cases; the size check above covers the number of keys.
    EXPECT_EQ(series.value(QStringLiteral("director")), QString());

    const auto film = await(client->vodInfo(QStringLiteral("2001")));
    EXPECT_EQ(film.size(), 10);
    EXPECT_EQ(film.value(QStringLiteral("year")), QStringLiteral("2019"));
    EXPECT_EQ(film.value(QStringLiteral("tmdb_id")), QStringLiteral("550"));
    // contains() is needed here because value() could not tell a missing key from an empty one.
    // Series and films both have ten keys, but not the same ten.
    EXPECT_TRUE(film.contains(QStringLiteral("duration")));
    EXPECT_FALSE(film.contains(QStringLiteral("backdrop")));

    provider->setDetail(
        "get_vod_info", "100000",
        sharedFile(QStringLiteral("ektotv_xtream-api/snapshots/raw/movie.json")).toStdString());
    const auto real = await(client->vodInfo(QStringLiteral("100000")));
    EXPECT_EQ(
        real.value(QStringLiteral("plot")),
        QStringLiteral("A more detailed description of the movie plot that explains the main storyline and "
                       "characters."));
    EXPECT_EQ(real.value(QStringLiteral("cover")),
              QStringLiteral("https://example.com/images/movie_image.jpg"));
    EXPECT_EQ(real.value(QStringLiteral("rating")), QStringLiteral("7.8"));
    EXPECT_EQ(real.value(QStringLiteral("duration")), QStringLiteral("02:00:00"));
    EXPECT_EQ(real.value(QStringLiteral("year")), QStringLiteral("2023-05-15"));

    // "info" as an empty list (seen from a real panel): every key present and empty.
    provider->setDetail(
        "get_vod_info", "5",
        sharedFile(
            QStringLiteral("issue_snippets/"
                           "firestaerter3_Jellyfin-Xtream-Library_issue2_get_vod_info_info_empty_array.json"))
            .toStdString());
    const auto empty = await(client->vodInfo(QStringLiteral("5")));
    // The size has to be checked too: the loop below would also pass on a map with no entries.
    EXPECT_EQ(empty.size(), 10);
    for (const QString& value : empty)
        EXPECT_TRUE(value.isEmpty());

    // Failures are quiet.
    provider->setActionFault("get_vod_info", fake::Fault::statusCode(404, "nope"));
    // Id 5 gave ten blank keys a moment ago. A failure gives no keys at all, so the two outcomes
    // stay distinguishable without an exception.
    EXPECT_TRUE(await(client->vodInfo(QStringLiteral("5"))).isEmpty());
    provider->setActionFault("get_series_info", fake::Fault::of(fake::Fault::Kind::Drop));
    EXPECT_TRUE(await(client->seriesInfo(QStringLiteral("3001"))).isEmpty());
}

TEST_F(XtreamFixture, ShortGuideDecodesTitlesAndTimes) {
    auto client = makeClient();
    provider->setDetail(
        "get_short_epg", "63",
        sharedFile(QStringLiteral("ektotv_xtream-api/snapshots/raw/short-epg.json")).toStdString());
    const QList<EpgItem> real = await(client->shortEpg(QStringLiteral("63")));
    ASSERT_EQ(real.size(), 4);
    EXPECT_EQ(real[0].title, QStringLiteral("fake programme"));
    EXPECT_EQ(real[0].start, 1741010222);
    EXPECT_EQ(real[0].end, 1741012393);

    // Four entries go in and three come out: the bare string is dropped, while the object with a
    // null title and no times is kept.
    provider->setDetail("get_short_epg", "5", R"({"epg_listings":[
        {"title":"Plain News","start":"2024-05-01 20:30:00","end":"2024-05-01 21:00:00"},
        {"title":"w7Z0w6k=","start_timestamp":" 1714590000 ","stop_timestamp":"x","end":"1714593600"},
        {"title":null},
        "not an object"]})");
    const QList<EpgItem> items = await(client->shortEpg(QStringLiteral("5")));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, QStringLiteral("Plain News"));
    // The date text names no zone and is read as local time; building the expected value the same
    // way keeps the test independent of the machine's zone.
    EXPECT_EQ(items[0].start, QDateTime(QDate(2024, 5, 1), QTime(20, 30)).toSecsSinceEpoch());
    EXPECT_EQ(items[0].end - items[0].start, 1800);
    EXPECT_EQ(items[1].title, QStringLiteral("öté"));
    // The blanks around the number are ignored.
    EXPECT_EQ(items[1].start, 1714590000);
    // The stop_timestamp "x" is not a number, so the "end" field is used, and it may itself hold
    // Unix seconds instead of a date.
    EXPECT_EQ(items[1].end, 1714593600);
    EXPECT_EQ(items[2].start, 0);
    EXPECT_EQ(items[2].end, 0);

    provider->setDetail("get_short_epg", "6", R"({"epg_listings":{}})");
    EXPECT_TRUE(await(client->shortEpg(QStringLiteral("6"))).isEmpty());
    provider->setActionFault("get_short_epg", fake::Fault::of(fake::Fault::Kind::Truncated));
    // Channel 63 returned four items earlier, so the empty list is the result of the cut-off
    // answer; unlike episodes(), nothing is thrown.
    EXPECT_TRUE(await(client->shortEpg(QStringLiteral("63"))).isEmpty());
}

// The helper decodes only when the result is plausible text, and otherwise hands back its input.
// "News" is the telling case: its four letters are valid Base64, but they decode to the bytes 35
// EC 2C, which are not UTF-8, so the word stays as it is. "Evening News" contains a space, which
// is outside the alphabet. Blank input gives an empty string.
TEST(XtreamHelpers, MaybeBase64) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QString::fromLatin1(QStringLiteral("Nachrichten – 20 Uhr").toUtf8().toBase64()),
         QStringLiteral("Nachrichten – 20 Uhr")},
        {QStringLiteral("  ZmFrZSBwcm9ncmFtbWU  "), QStringLiteral("fake programme")}, // padding missing
        {QStringLiteral("5pel5pys6Kqe"), QStringLiteral("日本語")},
        {QStringLiteral("-_-_"), QStringLiteral("-_-_")}, // decodes to bytes that are not UTF-8
        {QStringLiteral("Evening News"), QStringLiteral("Evening News")},
        {QStringLiteral("News"), QStringLiteral("News")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("ZmFrZQ%3D%3D"), QStringLiteral("fake")}, // percent-escaped padding
    };
    for (const auto& c : cases)
        EXPECT_EQ(XtreamClientTestAccess::maybeBase64(c.in), c.out) << c.in.toStdString();
}

TEST(XtreamHelpers, ParseEpgTime) {
    // Computed in the machine's own zone, since the dates in the table carry none.
    const qint64 local = QDateTime(QDate(2024, 5, 1), QTime(20, 30)).toSecsSinceEpoch();
    // The timestamp wins when it is numeric, even if a date is present. Otherwise the date is
    // tried, first case being plain digits, then a date with a space or a T before the time; 0
    // means that neither could be read.
    const struct {
        const char* timestamp;
        const char* date;
        qint64 out;
    } cases[] = {
        {"1714590000", "2024-05-01 20:30:00", 1714590000},
        {" 1714590000 ", "", 1714590000},
        {"", "1714590001", 1714590001},
        {"n/a", "2024-05-01 20:30:00", local},
        {"", "2024-05-01T20:30:00", local},
        {"", "tomorrow", 0},
        {"", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XtreamClientTestAccess::parseEpgTime(QString::fromLatin1(c.timestamp), QString::fromLatin1(c.date)),
                  c.out)
            << c.timestamp << " | " << c.date;
}

TEST(XtreamHelpers, FlexAndField) {
    const QJsonObject object = QJsonDocument::fromJson(R"({
        "null":null, "int":1700000000, "real":7.8, "text":" a ", "list":["first","second"],
        "emptyList":[], "blank":"   ", "bool":true, "numList":[42]})")
                                   .object();
    EXPECT_EQ(XtreamClientTestAccess::flex(object.value(QStringLiteral("missing"))), QString());
    EXPECT_EQ(XtreamClientTestAccess::flex(object.value(QStringLiteral("null"))), QString());
    // JSON numbers are held as doubles, and Qt's default formatting would print this one as
    // 1.7e+09, so whole numbers need their own handling to keep ids and times intact.
    EXPECT_EQ(XtreamClientTestAccess::flex(object.value(QStringLiteral("int"))), QStringLiteral("1700000000"));
    EXPECT_EQ(XtreamClientTestAccess::flex(object.value(QStringLiteral("real"))), QStringLiteral("7.8"));
    // flex() leaves the blanks in place; trimming happens in field(), where the same "text" value
    // comes out as "a".
    EXPECT_EQ(XtreamClientTestAccess::flex(object.value(QStringLiteral("text"))), QStringLiteral(" a "));
    EXPECT_EQ(XtreamClientTestAccess::flex(object.value(QStringLiteral("bool"))), QStringLiteral("true"));

    // Keys are tried in order and the first one with non-blank content wins, so "missing", "blank"
    // and "emptyList" are passed over before "text". A list stands for its first element, whether
    // text or number.
    const struct {
        QStringList keys;
        QString out;
    } cases[] = {
        {{"missing", "blank", "emptyList", "text"}, QStringLiteral("a")},
        {{"list"}, QStringLiteral("first")},
        {{"numList"}, QStringLiteral("42")},
        {{"null", "real"}, QStringLiteral("7.8")},
        {{"missing", "blank"}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XtreamClientTestAccess::field(object, c.keys), c.out) << c.keys.join(',').toStdString();
}
