/*
 * Checks how catalogue bodies become entries: a JSON text goes through payload() into parseLive,
 * parseMovies or parseSeries, and the entries that come back are read field by field. Most rules
 * are tables of one JSON member and its expected result, run through a single film record. The
 * last tests call streamCredential and parseDateTimeText directly, and check escaped credentials
 * in a finished address. The expected addresses and group names depend on the account, host and
 * category map that samplePayload supplies, so a change there shows up here as wrong literals.
 */
#include "core/xtream/catalogue_parser.h"
#include "sample_payload.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

ParsePayload payload(const QByteArray& body) { return samplePayload(body); }

// One film record with `field` spliced in (a JSON member text, or "" for none).
QByteArray film(const QByteArray& field) {
    // The object stays open so that a member can be added before the closing brace: a field of
    // "rating":8 gives [{"stream_id":5,"name":"Film","rating":8}].
    QByteArray record = R"({"stream_id":5,"name":"Film")";
    // The comma goes in only with a member, because a trailing comma is invalid JSON and the
    // parser would raise instead of returning the film.
    if (!field.isEmpty())
        record += "," + field;
    return "[" + record + "}]";
}

// Uses EXPECT_EQ because the ASSERT macros return without a value and so cannot be used in a
// function that returns an Entry. If the list is empty, value(0) gives a default entry where
// operator[] would be out of bounds, so the caller's check fails in an orderly way.
Entry onlyFilm(const QByteArray& field) {
    const EntryList list = parseMovies(payload(film(field)));
    EXPECT_EQ(list.size(), 1) << field.constData();
    return list.value(0);
}

} // namespace

// The record carries "added" and "rating", yet a live entry must report 0 for both. The numeric
// stream_id comes back as text and also names the file in the address.
TEST(CatalogueParser, LiveRecordMapsEveryField) {
    const EntryList list = parseLive(payload(
        R"([{"num":1,"name":"BBC One HD","stream_id":303879,"stream_icon":"http:\/\/picon\/1.png",)"
        R"("epg_channel_id":"bbc1.uk","added":"1532728123","category_id":"7","rating":"9"}])"));
    ASSERT_EQ(list.size(), 1);
    const Entry& e = list[0];
    EXPECT_EQ(e.kind(), Kind::live);
    EXPECT_EQ(e.name(), "BBC One HD");
    EXPECT_EQ(e.nameLower(), "bbc one hd");
    EXPECT_EQ(e.url(), "http://host:8080/live/alice/pw/303879.m3u8");
    EXPECT_EQ(e.logo(), "http://picon/1.png");
    EXPECT_EQ(e.group(), "Sports");
    EXPECT_EQ(e.tvgId(), "bbc1.uk");
    EXPECT_EQ(e.streamId(), "303879");
    EXPECT_EQ(e.seriesId(), "");
    EXPECT_EQ(e.rating(), 0);
    EXPECT_EQ(e.added(), 0);
}

// A series has no address of its own, so url stays empty and uid is built from series_id. Its
// added time comes from last_modified, given here as text, while category_id is a number. The
// array in backdrop_path and the null stream_type must not disturb the other fields.
TEST(CatalogueParser, SeriesRecordMapsEveryField) {
    const EntryList list = parseSeries(payload(
        R"([{"name":"Dexter","series_id":4,"cover":"http:\/\/img\/d.jpg","last_modified":"1523545171",)"
        R"("rating":"8","category_id":9,"backdrop_path":["x"],"stream_type":null}])"));
    ASSERT_EQ(list.size(), 1);
    const Entry& e = list[0];
    EXPECT_EQ(e.kind(), Kind::series);
    EXPECT_EQ(e.url(), "");
    EXPECT_EQ(e.logo(), "http://img/d.jpg");
    EXPECT_EQ(e.seriesId(), "4");
    EXPECT_EQ(e.streamId(), "");
    EXPECT_EQ(e.group(), "Drama");
    EXPECT_EQ(e.rating(), 8);
    EXPECT_EQ(e.added(), 1523545171);
    EXPECT_EQ(e.uid(), "series:4");
}

TEST(CatalogueParser, IdRulesDecideWhichRecordsAreKept) {
    struct Case {
        const char* id; // member text, or nullptr for no id at all
        // nullptr means the record must be dropped.
        const char* streamId;
    };
    const Case cases[] = {
        {nullptr, nullptr},         {R"("stream_id":0)", "0"},         {R"("stream_id":"12")", "12"},
        {R"("stream_id":"")", nullptr}, {R"("stream_id":null)", nullptr}, {R"("stream_id":[1])", nullptr},
        {R"("stream_id":{"a":1})", nullptr}, {R"("stream_id":12.0)", "12"}, {R"("stream_id":1.5)", "1.5"},
        {R"("stream_id":123456789012345678901234)", "123456789012345678901234"},
        {R"("stream_id":" 7 ")", " 7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id ? c.id : "(none)");
        QByteArray record = R"({"name":"X")";
        if (c.id)
            record += QByteArray(",") + c.id;
        const EntryList list = parseLive(payload("[" + record + "}]"));
        if (!c.streamId) {
            EXPECT_TRUE(list.isEmpty());
            continue;
        }
        // Must stop the test on a wrong size, since the next line indexes the list.
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].streamId(), QString::fromUtf8(c.streamId));
    }
}

// A null container_extension counts as a missing one; both fall back to mp4.
TEST(CatalogueParser, FilmExtensionDefaultsToMp4) {
    EXPECT_EQ(onlyFilm("").url(), "http://host:8080/movie/alice/pw/5.mp4");
    EXPECT_EQ(onlyFilm(R"("container_extension":null)").url(), "http://host:8080/movie/alice/pw/5.mp4");
    EXPECT_EQ(onlyFilm(R"("container_extension":"mkv")").url(), "http://host:8080/movie/alice/pw/5.mkv");
}

// Numbers and numeric text are both read, with outer spaces, a plus sign or an exponent allowed,
// so "1e1" is 10. Whatever is not a finite number gives 0: "inf", "nan", a decimal comma, other
// JSON types, and 1e999, which is too large for a double.
TEST(CatalogueParser, RatingRule) {
    const std::pair<const char*, double> cases[] = {
        {R"("rating":"7.8")", 7.8}, {R"("rating":7.8)", 7.8},    {R"("rating":"N/A")", 0},
        {R"("rating":"n\/A")", 0},  {R"("rating":" 7.8 ")", 7.8}, {R"("rating":"")", 0},
        {R"("rating":null)", 0},    {"", 0},                      {R"("rating":true)", 0},
        {R"("rating":[7])", 0},     {R"("rating":"1e1")", 10},    {R"("rating":"inf")", 0},
        {R"("rating":"nan")", 0},   {R"("rating":"7,8")", 0},     {R"("rating":8)", 8},
        {R"("rating":"+6.5")", 6.5}, {R"("rating":1e999)", 0},
    };
    for (const auto& [field, expected] : cases) {
        SCOPED_TRACE(field);
        EXPECT_DOUBLE_EQ(onlyFilm(field).rating(), expected);
    }
}

// Takes seconds since the epoch as a number or text, or a date text. A fraction is cut, not
// rounded, so 1700000000.9 gives 1700000000. Values beyond the 64-bit range, such as 1e30 or
// twenty nines, give 0 rather than a wrapped number.
TEST(CatalogueParser, AddedRule) {
    // A date text without a zone is read as local time, so its expected value is worked out in the
    // zone of the machine running the test; a literal would hold in some zones only.
    const qint64 local = QDateTime(QDate(2024, 1, 31), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch();
    const std::pair<const char*, qint64> cases[] = {
        {R"("added":1700000000)", 1700000000},
        {R"("added":"1700000000")", 1700000000},
        {R"("added":" 1700000000 ")", 1700000000},
        {R"("added":1700000000.9)", 1700000000},
        {R"("added":"2023-11-14T22:13:20Z")", 1700000000},
        {R"("added":"2024-01-31 12:00:00")", local},
        {R"("added":"")", 0},
        {R"("added":null)", 0},
        {"", 0},
        {R"("added":"yesterday")", 0},
        {R"("added":1e30)", 0},
        {R"("added":"99999999999999999999")", 0},
        {R"("added":false)", 0},
        {R"("added":{"t":1})", 0},
    };
    for (const auto& [field, expected] : cases) {
        SCOPED_TRACE(field);
        EXPECT_EQ(onlyFilm(field).added(), expected);
    }
}

// The id matches as text or as a number. 8 is not in the map, so the film stays but its group is
// empty.
TEST(CatalogueParser, CategoryIdOutsideTheMapGivesNoGroup) {
    EXPECT_EQ(onlyFilm(R"("category_id":"7")").group(), "Sports");
    EXPECT_EQ(onlyFilm(R"("category_id":7)").group(), "Sports");
    EXPECT_EQ(onlyFilm(R"("category_id":"8")").group(), "");
    EXPECT_EQ(onlyFilm(R"("category_id":null)").group(), "");
    EXPECT_EQ(onlyFilm("").group(), "");
}

TEST(CatalogueParser, GroupNamesAreSharedNotCopied) {
    const EntryList list = parseMovies(payload(R"([{"stream_id":1,"category_id":"7"},{"stream_id":2,"category_id":"9"},)"
                                                R"({"stream_id":3,"category_id":"7"}])"));
    ASSERT_EQ(list.size(), 3);
    // isSharedWith compares the storage, not the characters, so two equal but separate strings
    // would fail. The record with category 9 in between means that remembering just the previous
    // group is not enough.
    EXPECT_TRUE(list[0].group().isSharedWith(list[2].group()));
}

// A name of another type is kept as its JSON text: 42 becomes "42" and an array its compact form,
// while null becomes empty. Each record also has a numeric icon, an array as category and an
// object as rating, none of which may cost the record.
TEST(CatalogueParser, WrongTypesKeepTheRecord) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("name":42)", "42"},         {R"("name":null)", ""},           {R"("name":true)", "true"},
        {R"("name":["a","b"])", R"(["a","b"])"}, {R"("name":{"x":1})", R"({"x":1})"}, {R"("name":-0.5)", "-0.5"},
        {R"("name":"Tab\tQuote\"")", "Tab\tQuote\""}, {R"("name":"\u00e9t\u00e9")", "été"},
    };
    for (const auto& [field, name] : cases) {
        SCOPED_TRACE(field);
        const EntryList list = parseMovies(payload(QByteArray(R"([{"stream_id":5,)") + field +
                                                    R"(,"stream_icon":7,"category_id":[1],"rating":{}}])"));
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].name(), QString::fromUtf8(name));
        EXPECT_EQ(list[0].logo(), "7");
    }
}

// A well-formed answer that is not a list is an empty section; a body that is not valid JSON (an
// error page, a cut or damaged list) raises, so the section fails and the cache stays.
TEST(CatalogueParser, BodiesThatAreNotAListGiveNothingAndBrokenBodiesRaise) {
    // The byte order mark is accepted before {}, but a body with nothing else in it raises like an
    // empty one. Cut text raises even when its outermost value is an object, and so does a second
    // value after a complete list.
    const struct {
        const char* body;
        bool raises;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"not json", true},
        {"<html><body>Service Unavailable</body></html>", true},
        {"{}", false},
        {R"({"stream_id":1})", false},
        {"42", false},
        {"null", false},
        {" \xEF\xBB\xBF", true},
        {"\xEF\xBB\xBF{}", false},
        {R"({"user_info":{"auth":0})", true},
        {R"([{"stream_id":1},{"stream_id":2)", true},
        {R"([{"stream_id":1},{"stream_id":"2)", true},
        {R"([{"stream_id":1}, {"stream_id":2, "name": "x"]})", true},
        {R"([{"stream_id":1}] [])", true},
        {"\xEF\xBB\xBF", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The braced list compiles only while all three parsers have the same signature and are
        // not overloaded, as auto needs one function pointer type for them.
        for (auto parser : {parseLive, parseMovies, parseSeries}) {
            if (c.raises)
                EXPECT_THROW(parser(payload(c.body)), ListSyntaxError);
            else
                EXPECT_TRUE(parser(payload(c.body)).isEmpty());
        }
    }
}

// Only direct elements of the list count: the object with id 9 sits inside a nested array and is
// passed over.
TEST(CatalogueParser, ElementsThatAreNotObjectsAreSkipped) {
    const EntryList list = parseLive(payload(R"([1,"x",null,[{"stream_id":9}],{"stream_id":3},true])"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].streamId(), "3");
    EXPECT_TRUE(parseLive(payload("[]")).isEmpty());
}

TEST(CatalogueParser, ByteOrderMarkIsIgnored) {
    const EntryList list = parseLive(payload("\xEF\xBB\xBF" R"([{"stream_id":3,"name":"A"}])"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name(), "A");
}

TEST(CatalogueParser, InvalidUtf8IsMendedNotFatal) {
    // An ordinary literal, because a raw one would keep \xE9 as four characters. That byte is é in
    // Latin-1 but starts a longer sequence in UTF-8, and a space follows it. The second record
    // shows that parsing goes on after the bad bytes.
    const EntryList list = parseLive(payload("[{\"stream_id\":3,\"name\":\"Caf\xE9 \xFF\xFE\"},{\"stream_id\":4}]"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].name().startsWith(QStringLiteral("Caf")));
    EXPECT_TRUE(list[0].name().contains(QChar::ReplacementCharacter));
}

TEST(CatalogueParser, DuplicateKeysTakeTheLast) {
    const EntryList list = parseLive(payload(R"([{"stream_id":3,"name":"A","name":"B"}])"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name(), "B");
}

// The ids run down from 500 to 1, so a parser that sorted by id would fail at the first entry.
TEST(CatalogueParser, ProviderOrderIsKept) {
    QByteArray body = "[";
    for (int i = 0; i < 500; ++i)
        body += (i ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(500 - i) + "}";
    body += "]";
    const EntryList list = parseMovies(payload(body));
    ASSERT_EQ(list.size(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(list[i].streamId(), QString::number(500 - i));
}

// Slash, question mark, hash, percent and space are escaped; other punctuation and non-ASCII
// letters pass unchanged. The percent sign must be among them, or a password holding "%2F" would
// be read back as a slash.
TEST(StreamCredential, EscapesOnlyWhatBreaksThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"alice", "alice"},
        {"user.name-1_x@mail+tag:~!$&'()*,;=", "user.name-1_x@mail+tag:~!$&'()*,;="},
        {"a/b", "a%2Fb"},
        {"a?b#c", "a%3Fb%23c"},
        {"100%", "100%25"},
        {"two words", "two%20words"},
        {"pässwört", "pässwört"},
        {"", ""},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(streamCredential(QString::fromUtf8(value)), QString::fromUtf8(expected)) << value;
}

// The credentials are set raw, since the parser does the escaping. Unescaped, the slash would add
// a path segment, and the question mark or hash would end the path early.
TEST(StreamCredential, OddCredentialsGiveAddressesThatStayInTheirSegments) {
    ParsePayload p = payload(R"([{"stream_id":5}])");
    p.username = QStringLiteral("a/b c");
    p.password = QStringLiteral("p?w#1%");
    const EntryList list = parseMovies(p);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].url(), "http://host:8080/movie/a%2Fb%20c/p%3Fw%231%25/5.mp4");
}

// The result is in UTC seconds, with 0 for text that is refused. An offset is taken off:
// 00:13:20+02:00 on the 15th is 22:13:20Z on the 14th. Missing seconds count as zero, so 22:13Z is
// 20 less than 1700000000, and fractions are dropped. Impossible dates are refused, not rolled
// over. Bare digits give 0 here although "added" accepts them, so timestamps need handling apart
// from this function.
TEST(ParseDateTimeText, AcceptsIsoFormsAndRejectsTheRest) {
    auto local = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch();
    };
    const std::pair<const char*, qint64> cases[] = {
        {"2023-11-14T22:13:20Z", 1700000000},
        {"2023-11-14 22:13:20Z", 1700000000},
        {"2023-11-14T22:13:20.750Z", 1700000000},
        {"2023-11-15T00:13:20+02:00", 1700000000},
        {"2023-11-15T00:13:20+0200", 1700000000},
        {"2023-11-14T20:13:20-02:00", 1700000000},
        {"2023-11-14T22:13Z", 1699999980},
        {"2024-01-31 12:00:00", local(2024, 1, 31, 12, 0, 0)},
        {"2024-01-31T12:00", local(2024, 1, 31, 12, 0, 0)},
        {"2024-01-31", local(2024, 1, 31, 0, 0, 0)},
        {"  2024-01-31  ", local(2024, 1, 31, 0, 0, 0)},
        {"", 0},
        {"N/A", 0},
        {"1700000000", 0},
        {"2024-02-30", 0},
        {"2024-13-01", 0},
        {"2024-01-31 25:00:00", 0},
        {"2024-01-31T12:00:00 UTC", 0},
        {"2024-01-31T12:00:00+5", 0},
        {"2024-01-31X12:00:00", 0},
        {"2024-1-31", 0},
        {"31.01.2024", 0},
        {"2024-01-31T12:00:00.", 0},
        {"２０２４-01-31", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseDateTimeText(QString::fromUtf8(text)), expected) << text;
}
