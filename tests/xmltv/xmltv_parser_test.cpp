// The guide reader on real guides and on small bodies that each show one rule.
#include "guide_samples.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using guide_samples::parse;
using guide_samples::parseFile;

namespace {

// The view borrows the array's bytes, so the QByteArray has to outlive the parse that reads them.
// The size is cast by hand because brace initialisation refuses an implicit signed to unsigned
// conversion.
std::string_view view(const QByteArray& b) { return {b.constData(), std::size_t(b.size())}; }

// Built in UTC, so the expected seconds do not depend on the zone of the machine that runs the
// tests.
qint64 utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
}

// Only the declaration changes what the parser is told about the character set; the inner bytes
// are passed on untouched, so a caller must supply them in the encoding it declares.
std::string wrap(const std::string& inner, const std::string& declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)") {
    return declaration + "\n<tv>\n" + inner + "\n</tv>\n";
}

} // namespace

TEST(GuideParser, ChannelsWithEveryNameAndIconAndRepeatedIdsMerged) {
    const auto r = parseFile(QStringLiteral("iptv-org_epg/custom_channels.guide.xml"));
    const auto& channels = r.guide->channels;
    ASSERT_EQ(channels.size(), 5u); // Channel1.us appears twice
    EXPECT_EQ(channels[0].id, "Channel1.us");
    EXPECT_EQ(channels[0].names, (std::vector<std::string>{"Custom Channel 1", "Channel 1"}));
    EXPECT_EQ(channels[0].icon, "https://i.imgur.com/GPzH88J.png");
    // Counts the channel elements as read, before merging: six elements give five distinct ids.
    EXPECT_EQ(r.guide->counts.channels, 6);
    EXPECT_EQ(r.rows.size(), 10u);
}

TEST(GuideParser, TitleInTheViewersLanguageElseTheFirst) {
    const auto en = parseFile(QStringLiteral("jellyfin_xmltv/MultilanguageData.xml"), "en");
    ASSERT_FALSE(en.rows.empty());
    EXPECT_EQ(en.rows[0].title, "Homes Under the Hammer - English");
    EXPECT_EQ(en.rows[0].categories, "Property - English");
    const auto de = parseFile(QStringLiteral("jellyfin_xmltv/MultilanguageData.xml"), "de");
    // The sample has no German title, so the first one in the file is used, which is the one
    // labelled Spanish.
    EXPECT_EQ(de.rows[0].title, "Homes Under the Hammer - Spanish");
    // Without a match in the viewer's language all categories are kept, in file order and joined
    // by line breaks, where "en" above left a single one.
    EXPECT_EQ(de.rows[0].categories,
              "Property - English\nProperty - Spanish\nProperty - Empty Language\nProperty - No Language");
    EXPECT_EQ(de.rows[0].episode, "S19E51");
}

TEST(GuideParser, SkipsZoneNamesMissingStopsAndEmptyProgrammesAndCountsThem) {
    // BST is a zone name, not an offset: never guessed.
    const auto amp = parseFile(QStringLiteral("xmltv-project_t-data/amp.xml"));
    ASSERT_EQ(amp.rows.size(), 1u);
    EXPECT_EQ(amp.rows[0].title, "News");
    EXPECT_EQ(amp.rows[0].start, utc(2002, 10, 10, 8, 0));
    EXPECT_EQ(amp.guide->counts.badTime, 1);

    const auto intervals = parseFile(QStringLiteral("xmltv-project_t-data/intervals.xml"));
    EXPECT_GT(intervals.guide->counts.noStop, 0);
    EXPECT_GT(intervals.guide->counts.notAfter, 0);
    // A row that is handed on has a stop strictly later than its start; an equal stop is dropped
    // too.
    for (const auto& row : intervals.rows)
        EXPECT_GT(row.stop, row.start);

    const auto uk = parseFile(QStringLiteral("jellyfin_xmltv/UK_Data.xml"));
    // 49 bad programmes are skipped one by one while more than a thousand others still come
    // through, so a bad entry does not end the import.
    EXPECT_EQ(uk.guide->counts.notAfter, 49);
    EXPECT_GT(uk.rows.size(), 1000u);
    EXPECT_EQ(uk.guide->encoding, "iso-8859-1");
}

TEST(GuideParser, EntitiesCdataCommentsAndUnknownElements) {
    // The unknown elements contain a child of the same name, so skipping has to follow the depth:
    // stopping at the first closing tag would resume in the middle of the element. The
    // commented-out title must not replace the real one.
    const std::string body = wrap(R"(<!-- a comment -->
<channel id="a&amp;b"><display-name>A &amp; B</display-name><x-extra><x-extra>deep</x-extra></x-extra></channel>
<x-whatever foo="1"><x-whatever/></x-whatever>
<programme start="20240301200000 +0000" stop="20240301210000 +0000" channel="a&amp;b" catchup-id="c-1">
  <title lang="en">  Tom &amp; Jerry &#x263A; &#233; &nbsp;  </title>
  <!-- <title>not this</title> -->
  <desc><![CDATA[Raw <b>text</b>]]> &lt;end&gt;</desc>
  <credits><actor>Someone</actor></credits>
  <category>Kids</category><category>Kids</category>
  <episode-num system="xmltv_ns">0.4.</episode-num><episode-num system="onscreen">S1 E5</episode-num>
  <icon src="http://x/i.png"/>
</programme>)");
    const auto r = parse(body);
    ASSERT_EQ(r.rows.size(), 1u);
    const auto& p = r.rows[0];
    EXPECT_EQ(p.channel, "a&b");
    // Outer blanks are trimmed, and &amp;amp; and the hex and decimal references become
    // characters. &amp;nbsp; is not one of the five entities XML predefines, so it stays as
    // written.
    EXPECT_EQ(p.title, "Tom & Jerry \u263A \u00E9 &nbsp;");
    // CDATA text is taken literally, tags included, and joined with the ordinary text after it,
    // where entities are decoded.
    EXPECT_EQ(p.description, "Raw <b>text</b> <end>");
    // Two equal categories collapse into one.
    EXPECT_EQ(p.categories, "Kids");
    // The onscreen number wins although the xmltv_ns one comes first. Both mean the same episode,
    // since xmltv_ns counts from zero: 0.4 is season 1, episode 5.
    EXPECT_EQ(p.episode, "S1 E5");
    EXPECT_EQ(p.icon, "http://x/i.png");
    EXPECT_EQ(p.catchupId, "c-1");
    ASSERT_EQ(r.guide->channels.size(), 1u);
    EXPECT_EQ(r.guide->channels[0].names, std::vector<std::string>{"A & B"});
}

TEST(GuideParser, EncodingsFromTheDeclarationAndABom) {
    // Its only programme has no stop; the declaration is read all the same.
    const auto livre = parseFile(QStringLiteral("xmltv-project_t-data/test_livre.xml"));
    EXPECT_EQ(livre.guide->encoding, "iso-8859-1");
    EXPECT_EQ(livre.guide->counts.noStop, 1);

    // The same bytes are read under two declarations below. 0x80, 0x93 and 0x94 are where the two
    // character sets differ; 0xE9 is é in both.
    const std::string programme = "<programme start=\"20240301200000\" stop=\"20240301210000\" channel=\"c\">"
                                  "<title>\x80 \x93quoted\x94 \xE9t\xE9</title></programme>";
    const auto cp1252 = parse(wrap(programme, R"(<?xml version="1.0" encoding="windows-1252"?>)"));
    ASSERT_EQ(cp1252.rows.size(), 1u);
    EXPECT_EQ(cp1252.rows[0].title, "\u20AC \u201Cquoted\u201D \u00E9t\u00E9");
    // Latin-1 is taken at its word: 0x80 becomes the control character U+0080, not the euro sign.
    // The declaration is in single quotes here, which XML allows as well.
    const auto latin1 = parse(wrap(programme, R"(<?xml version='1.0' encoding='ISO-8859-1'?>)"));
    EXPECT_EQ(latin1.rows[0].title, "\u0080 \u0093quoted\u0094 \u00E9t\u00E9");

    const auto bom = parseFile(QStringLiteral("jellyfin_xmltv/custom.xml"));
    EXPECT_FALSE(bom.rows.empty());
    // An unknown character set ends the parse with an error instead of falling back on UTF-8.
    EXPECT_THROW(parse(wrap(programme, R"(<?xml version="1.0" encoding="x-klingon"?>)")), xmltv::ParseError);
}

TEST(GuideParser, DuplicatesAndOverlapsAllReachTheStoreInFileOrder) {
    // Same channel and start twice: both are handed on in order, the store keeps the later.
    const auto r = parse(wrap(R"(<programme start="20240301200000" stop="20240301210000" channel="c"><title>First</title></programme>
<programme start="20240301200000" stop="20240301203000" channel="c"><title>Second</title></programme>
<programme start="20240301201500" stop="20240301220000" channel="c"><title>Overlap</title></programme>)"));
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1].title, "Second");
    // The starts are 20:00, 20:00 and 20:15, so the first start kept for the channel is 20:00.
    EXPECT_EQ(r.guide->firstStart.at("c"), utc(2024, 3, 1, 20, 0));
}

TEST(GuideParser, BodiesThatAreNotGuidesFail) {
    struct Case {
        std::string body;
        const char* why;
    };
    // The cut at 120 keeps 38 characters of declaration, 6 for the tv tag with its line breaks and
    // 76 of the programme, so that body ends right after the title's x, with title, programme and
    // tv all open.
    const std::vector<Case> cases = {
        {"", "empty"},
        {"   \n", "empty"},
        {"<!DOCTYPE html><html><body>502 Bad Gateway</body></html>", "HTML page"},
        {"{\"user_info\":{\"auth\":0}}", "JSON"},
        {wrap("<programme start=\"20240301200000\" stop=\"20240301210000\" channel=\"c\"><title>x</title></programme>")
             .substr(0, 120),
         "cut short"},
        {"<?xml version=\"1.0\"?><tv><channel id=\"c\"><display-name>x</display-name></channel>", "no </tv>"},
        {"<tv><programme start=\"1\" channel=\"c\"><title>x</programme></tv>", "mismatched tags"},
        {"<tv><channel id=c></channel></tv>", "unquoted attribute"},
    };
    // An exception of another type fails the check as well, so each body has to end in a
    // ParseError.
    for (const Case& c : cases)
        EXPECT_THROW(parse(c.body), xmltv::ParseError) << c.why;
    // Held in a named variable because the view passed to parse only points into it.
    const QByteArray broken = guide_samples::readFile(guide_samples::sample(QStringLiteral("ektotv_xmltv/broken.xml")));
    EXPECT_THROW(parse(view(broken)), xmltv::ParseError);
}

TEST(GuideParser, EmptyAndChannelOnlyGuidesAreValid) {
    for (const char* file : {"xmltv-project_t-data/empty.xml", "ektotv_xmltv/channel-only.xml"}) {
        const auto r = parseFile(QString::fromLatin1(file));
        EXPECT_TRUE(r.rows.empty()) << file;
    }
    // A root element that closes itself is a complete guide, unlike the empty body, which is an
    // error.
    EXPECT_EQ(parse("<tv/>").rows.size(), 0u);
}

TEST(GuideParser, EveryRealSampleParsesTheSameInOnePieceAndByteByByte) {
    // Cutting the input anywhere must not change what comes out.
    for (const char* file : {"xmltv-project_t-data/test.xml", "freearhey_epg-parser/basic.xml",
                             "iptv-org_epg/workers_load_guide.xml", "ektotv_xmltv/example.xml",
                             "ektotv_xmltv/comments.xml", "jellyfin_xmltv/schedulesdirect.xml",
                             "jellyfin_xmltv/custom.xml"}) {
        const QByteArray bytes = guide_samples::readFile(guide_samples::sample(QString::fromLatin1(file)));
        // A sample that cannot be read stops the whole test here; a parse error further down only
        // fails its own file and goes on to the next.
        ASSERT_FALSE(bytes.isEmpty()) << file;
        const auto whole = parse(view(bytes));
        xmltv::GuideImport bytewise("en", QString(), 0);
        std::shared_ptr<xmltv::ParsedGuide> guide;
        try {
            // Each view points at the loop variable and is good for one pass only, so feed has to
            // take the byte in before it returns.
            for (const char c : bytes)
                bytewise.feed(std::string_view(&c, 1));
            guide = bytewise.finish();
        } catch (const std::exception& e) {
            ADD_FAILURE() << file << ": " << e.what();
            continue;
        }
        EXPECT_EQ(guide->programmes->count(), qint64(whole.rows.size())) << file;
        EXPECT_EQ(guide->channels.size(), whole.guide->channels.size()) << file;
        // Keeps the two comparisons above from passing on nothing, with zero equal to zero.
        EXPECT_GT(whole.rows.size() + whole.guide->channels.size(), 0u) << file;
    }
}

TEST(GuideParser, ProgrammesThatEndedBeforeTheWindowAreLeftOut) {
    // The window opens at 21:00, exactly when the first programme stops. That one counts as ended,
    // so a programme needs a stop later than the window's start to be kept.
    const auto r = parse(wrap(R"(<programme start="20240301200000" stop="20240301210000" channel="c"><title>Old</title></programme>
<programme start="20240301210000" stop="20240301220000" channel="c"><title>Kept</title></programme>)"),
                         "en", utc(2024, 3, 1, 21, 0));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].title, "Kept");
    EXPECT_EQ(r.guide->tooOld, 1);
}
