/*
 * Feeds small playlist texts to M3uParser::parse and compares the resulting Library, split into
 * live, movie and series lists, with hand-written expectations. The parser is seen to hold one
 * pending information line until an address completes it; titles, attributes, groups and catch-up
 * values all travel on that path. Classification and extension are also called directly through
 * M3uParserTestAccess. The sample playlists are then parsed a second time by a simple line loop,
 * to show that no address is lost or moved.
 */
#include "core/m3u/m3u_catchup.h"
#include "core/m3u/m3u_parser.h"
#include "real_playlists.h"

#include <gtest/gtest.h>

namespace {

// Joins the lists kind by kind, so playlist order survives only within a kind. Tests that index
// into the result use texts whose entries share one kind.
EntryList all(const Library& library) { return library.live() + library.movies() + library.series(); }

} // namespace

TEST(M3uParser, LiveEntryWithItsAttributes) {
    const Library lib = M3uParser::parse(QStringLiteral(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"news.uk\" tvg-logo=\"http://l/n.png\" group-title=\"News\",News 24\n"
        "http://host/live/news.m3u8\n"));
    ASSERT_EQ(lib.live().size(), 1);
    const Entry& e = lib.live()[0];
    EXPECT_EQ(e.name(), "News 24");
    EXPECT_EQ(e.url(), "http://host/live/news.m3u8");
    EXPECT_EQ(e.logo(), "http://l/n.png");
    EXPECT_EQ(e.group(), "News");
    EXPECT_EQ(e.tvgId(), "news.uk");
    // The playlist text gives none of the next four values, so they stay empty or zero.
    EXPECT_EQ(e.seriesId(), "");
    EXPECT_EQ(e.streamId(), "");
    EXPECT_EQ(e.rating(), 0);
    EXPECT_EQ(e.added(), 0);
    EXPECT_TRUE(lib.movies().isEmpty());
    EXPECT_TRUE(lib.series().isEmpty());
}

TEST(M3uParser, Titles) {
    // The title is the trimmed text after the last comma, which is why "Hello, World" gives
    // "World". When that is empty or there is no comma, tvg-name is used, and "Unknown" when there
    // is no tvg-name either. An empty tvg-name still counts as given and yields an empty title.
    const std::pair<const char*, const char*> cases[] = {
        {"#EXTINF:-1,News 24", "News 24"},
        {"#EXTINF:-1 tvg-name=\"A, B\",Hello, World", "World"},
        {"#EXTINF:-1 group-title=\"x\",  Spaced Title  ", "Spaced Title"},
        {"#EXTINF:-1 tvg-name=\"Named\"", "Named"},
        {"#EXTINF:-1 tvg-name=\"Named\",", "Named"},
        {"#EXTINF:-1", "Unknown"},
        {"#EXTINF:-1 tvg-id=\"x\",", "Unknown"},
        {"#EXTINF:-1 tvg-name=\"\"", ""},
        {"#extinf:-1,lower case tag", "lower case tag"},
        {"#EXTINF:-1 tvg-name=\"First\" TVG-NAME=\"Second\"", "Second"},
        {"#EXTINF:0,Title \"with\" quotes\tand tab", "Title \"with\" quotes\tand tab"},
    };
    for (const auto& [info, title] : cases) {
        // An information line alone makes no entry, so an address is added to complete it.
        const Library lib = M3uParser::parse(QString::fromUtf8(info) + QStringLiteral("\nhttp://h/s\n"));
        ASSERT_EQ(all(lib).size(), 1) << info;
        EXPECT_EQ(all(lib)[0].name(), QString::fromUtf8(title)) << info;
    }
}

TEST(M3uParser, AttributeNamesIgnoreCaseAndTheLastWins) {
    // Two spellings of tvg-id stand on one line, and the later "b" must replace "a". The empty
    // tvg-logo must read as an empty text and not disturb its neighbours.
    const Library lib = M3uParser::parse(QStringLiteral(
        "#EXTINF:-1 tvg-ID=\"a\" tvg-id=\"b\" Group-Title=\"G\" tvg-logo=\"\",T\nhttp://h/s\n"));
    ASSERT_EQ(lib.live().size(), 1);
    EXPECT_EQ(lib.live()[0].tvgId(), "b");
    EXPECT_EQ(lib.live()[0].group(), "G");
    EXPECT_EQ(lib.live()[0].logo(), "");
}

TEST(M3uParser, Classification) {
    struct Case {
        const char* address;
        const char* group;
        Kind kind;
    };
    const Case cases[] = {
        {"http://h/series/u/p/1.mp4", "News", Kind::series},
        {"http://h/movie/u/p/1.mp4", "Kids shows", Kind::series},
        {"http://h/x/1.ts", "TV Shows", Kind::series},
        {"http://h/x/1.ts", "Serie A", Kind::series},
        {"http://h/MOVIE/u/p/1.ts", "Other", Kind::movie},
        {"http://h/x/1.ts", "VOD | Action", Kind::movie},
        {"http://h/x/1.ts", "Cinema", Kind::movie},
        {"http://h/x/film.MKV?token=1", "Other", Kind::movie},
        {"http://h/x/a.webm#t=5", "", Kind::movie},
        {"http://h/x/1.ts", "Sports", Kind::live},
        {"http://h/x/index.m3u8", "Sports", Kind::live},
        {"http://h/x.mp4/stream", "", Kind::live},
        {"rtmp://h/app/stream", "", Kind::live},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M3uParserTestAccess::classify(QString::fromUtf8(c.address), QString::fromUtf8(c.group)), c.kind)
            << c.address << " / " << c.group;
}

TEST(M3uParser, ExtensionOfAnAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/film.MKV?x=1", "mkv"}, {"http://h/a/b.tar.gz", "gz"},    {"http://h/a.b/c", ""},
        {"http://h/a/file.", ""},           {"http://h/a/file", ""},          {"film.mp4", "mp4"},
        {"http://h/a/x.ts#frag.mp4", "ts"}, {"http://h/a/x?f=y.mp4", ""},     {"", ""},
        {"http://h/a/x.m3u8|Referer=http://r/", ""}, {"http://h/a/x.mkv|User-Agent=VLC", "mkv|user-agent=vlc"},
    };
    for (const auto& [address, ext] : cases)
        EXPECT_EQ(M3uParserTestAccess::extOf(QString::fromUtf8(address)), QString::fromUtf8(ext)) << address;
}

TEST(M3uParser, PendingItemRules) {
    // An address with no information line before it is skipped, and a second information line
    // replaces the first. Other # lines and blank lines leave the pending item alone. The first
    // address uses it up, so the second address makes no entry.
    const Library lib = M3uParser::parse(QStringLiteral("http://h/orphan\n"
                                                        "#EXTINF:-1,Dropped\n"
                                                        "#EXTINF:-1,Kept\n"
                                                        "#EXTVLCOPT:http-user-agent=x\n"
                                                        "#EXT-X-STREAM-INF:BANDWIDTH=1\n"
                                                        "\n"
                                                        "   http://h/kept   \n"
                                                        "http://h/second-address\n"));
    ASSERT_EQ(lib.live().size(), 1);
    EXPECT_EQ(lib.live()[0].name(), "Kept");
    EXPECT_EQ(lib.live()[0].url(), "http://h/kept");
}

TEST(M3uParser, LineEndingsAndByteOrderMarkDoNotMatter) {
    // The text ends without a line break, so the last address must be taken at the end of input as
    // well.
    const QString lf = QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",A\nhttp://h/a.mp4\n"
                                      "#EXTINF:-1,B\nhttp://h/b");
    QString crlf = lf;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    // The byte order mark stands directly before #EXTINF here, with no #EXTM3U line between. If it
    // were not skipped, the first information line would go unrecognised and the movie would be
    // lost. Line endings are mixed on purpose.
    const QString bom = QChar(0xFEFF) + QStringLiteral("#EXTINF:-1 group-title=\"Movies\",A\r\nhttp://h/a.mp4\n"
                                                       "#EXTINF:-1,B\r\nhttp://h/b\r\n");
    for (const QString& text : {lf, crlf, bom}) {
        const Library lib = M3uParser::parse(text);
        ASSERT_EQ(lib.movies().size(), 1);
        ASSERT_EQ(lib.live().size(), 1);
        // Compares whole entries, so a carriage return left in a name, group or address would
        // show.
        EXPECT_EQ(lib.movies()[0], M3uParser::parse(lf).movies()[0]);
        EXPECT_EQ(lib.live()[0].url(), "http://h/b");
    }
}

TEST(M3uParser, EmptyAndGarbageInputs) {
    // None of these texts has an information line followed by an address. The bytes FF FE are not
    // valid UTF-8, so fromUtf8 turns them into replacement characters.
    for (const char* text : {"", "\n\n", "#EXTM3U", "garbage without info", "#EXTINF", "\xFF\xFE"})
        EXPECT_TRUE(M3uParser::parse(QString::fromUtf8(text)).isEmpty()) << text;
}

// Every real playlist parses with nothing lost: one entry per address line that follows a
// pending information line, in playlist order.
TEST(M3uParser, RealPlaylistsLoseNothing) {
    int files = 0;
    qsizetype total = 0;
    for (const auto& [path, readable, text] : realPlaylists()) {
        ASSERT_TRUE(readable) << path.toStdString();

        // The addresses expected for each kind, indexed by the number of the Kind. This needs the
        // three kinds to be numbered 0 to 2.
        std::array<QStringList, 3> expected;
        bool pending = false;
        QString group;
        for (const QString& raw : text.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty())
                continue;
            // Seven is the length of "#EXTINF"; the upper-casing makes the tag case-blind, as it
            // is in the parser.
            if (line.left(7).toUpper() == QStringLiteral("#EXTINF")) {
                pending = true;
                // The group is set anew at each information line, to empty when the attribute is
                // missing, so that no group carries over from an earlier item.
                const qsizetype at = line.indexOf(QStringLiteral("group-title=\""), 0, Qt::CaseInsensitive);
                // Thirteen is the length of group-title=" with its quote. For "#EXTINF:-1
                // group-title="News"" the attribute starts at 11 and the closing quote is at 28,
                // so 28 - 11 - 13 = 4 characters are taken.
                group = at < 0 ? QString() : line.mid(at + 13, line.indexOf(u'"', at + 13) - at - 13);
            } else if (!line.startsWith(u'#') && pending) {
                pending = false;
                // The kind comes from the parser's own rule, so this test checks loss and order,
                // not the classification itself.
                expected[static_cast<int>(M3uParserTestAccess::classify(line, group))].append(line);
            }
        }

        const Library lib = M3uParser::parse(text);
        for (int k = 0; k < 3; ++k) {
            const EntryList& list = lib.of(Kind(k));
            // Equal sizes are required first, which keeps the index into expected within range
            // below.
            ASSERT_EQ(list.size(), expected[k].size()) << path.toStdString() << " kind " << k;
            for (qsizetype i = 0; i < list.size(); ++i)
                ASSERT_EQ(list[i].url(), expected[k][i]) << path.toStdString();
            total += list.size();
        }
        ++files;
    }
    // These floors make the test fail when the sample folder is missing or nearly empty.
    EXPECT_GT(files, 300);
    EXPECT_GT(total, 10000);
}

// Groups are kept once each: every item gets its own group's text, shared by the items that
// repeat it, however many groups there are and however alike their names.
TEST(M3uParser, ManyGroupsKeepTheirNames) {
    QStringList names;
    // Pads the number to three digits, so 7 gives "UK | 007 | Drama" and the 300 names have equal
    // length.
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("UK | %1 | Drama").arg(i, 3, 10, QLatin1Char('0')); // alike at both ends
    // Adds names of equal length that differ in one inner letter, names of one and two letters,
    // and a pair that looks the same but ends in a Cyrillic letter in one and a Latin one in the
    // other.
    names << QStringLiteral("UK | Action") << QStringLiteral("UK | Axtion") << QStringLiteral("A")
          << QStringLiteral("B") << QStringLiteral("Ab") << QStringLiteral("Кино") << QStringLiteral("Кинo");
    QString text;
    for (int round = 0; round < 3; ++round)
        for (const QString& name : names)
            text += QStringLiteral("#EXTINF:-1 group-title=\"%1\",T\nhttp://h/live/1\n").arg(name);
    // No name or address here carries a series or movie sign, so the entries are all live and
    // all() keeps them in playlist order.
    const EntryList entries = all(M3uParser::parse(text));
    ASSERT_EQ(entries.size(), 3 * names.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The names repeat in rounds, so the remainder leads back to the first round: with 307
        // names, entry 307 is compared with entry 0.
        const Entry& first = entries[i % names.size()];
        ASSERT_EQ(entries[i].group(), names[i % names.size()]);
        // Equal pointers prove that the items share one text buffer; equal text alone would also
        // hold for separate copies.
        ASSERT_EQ(entries[i].group().constData(), first.group().constData());
    }
}

// The header states catch-up for every channel; a channel's own attributes replace it field by field.
TEST(M3uParser, CatchupAttributesOfChannelsOverTheHeader) {
    // The header gives mode "shift" and 5 days. CATCHUP-TYPE is read as catchup, and timeshift and
    // tvg-rec as days. catchup-days beats tvg-rec wherever it stands, so 4 wins over 3 and 8, and
    // timeshift="1" beats tvg-rec="9". An empty catchup drops the inherited days as well as the
    // mode.
    const Library lib = M3uParser::parse(QStringLiteral(
        "#EXTM3U url-tvg=\"http://g/guide.xml\" catchup=\"shift\" catchup-days=\"5\"\r\n"
        "#EXTINF:-1,Inherits\nhttp://h/1.ts\n"
        "#EXTINF:-1 catchup-days=\"2\",Own days\nhttp://h/2.ts\n"
        "#EXTINF:-1 CATCHUP-TYPE=\"default\" catchup-source=\"http://a/{utc}\",Own mode\nhttp://h/3.ts\n"
        "#EXTINF:-1 catchup=\"append\" catchup-source=\"?u={utc}\" timeshift=\"1\" tvg-rec=\"9\",Timeshift\n"
        "http://h/4.ts\n"
        "#EXTINF:-1 tvg-rec=\"3\" catchup-days=\"4\" tvg-rec=\"8\",Days named last lose\nhttp://h/5.ts\n"
        "#EXTINF:-1 catchup=\"\",Switched off\nhttp://h/6.ts\n"
        "#EXTINF:-1 group-title=\"Movies\",A film\nhttp://h/film.mp4\n"));
    struct Expected {
        const char* name;
        m3u::Catchup catchup;
    };
    const Expected expected[] = {
        {"Inherits", {"shift", "5", ""}},
        {"Own days", {"shift", "2", ""}},
        {"Own mode", {"default", "5", "http://a/{utc}"}},
        {"Timeshift", {"append", "1", "?u={utc}"}},
        {"Days named last lose", {"shift", "4", ""}},
        {"Switched off", {}},
    };
    // The expectations are indexed by channel below, so the counts must agree first.
    ASSERT_EQ(lib.live().size(), std::size(expected));
    for (qsizetype i = 0; i < lib.live().size(); ++i) {
        EXPECT_EQ(lib.live()[i].name(), expected[i].name);
        // An entry carries its catch-up values as one packed text; unpacking it lets the mode,
        // days and source be compared as fields.
        EXPECT_EQ(m3u::Catchup::unpack(lib.live()[i].catchup()), expected[i].catchup) << expected[i].name;
    }
    ASSERT_EQ(lib.movies().size(), 1);
    EXPECT_EQ(lib.movies()[0].catchup(), "") << "only live channels replay programmes";
}

TEST(M3uParser, ChannelsWithoutCatchupCarryNone) {
    // An empty catchup-source counts as no catch-up at all, so the packed text is empty. Days
    // without a mode are kept, with the mode left empty, and catchupDays turns the text "3" into a
    // number.
    const Library lib = M3uParser::parse(QStringLiteral(
        "#EXTM3U url-tvg=\"http://g/guide.xml\"\n"
        "#EXTINF:-1 tvg-id=\"a\" catchup-source=\"\" ,Plain\nhttp://h/1.ts\n"
        "#EXTINF:-1 timeshift=\"3\",Days only\nhttp://h/2.ts\n"));
    ASSERT_EQ(lib.live().size(), 2);
    EXPECT_EQ(lib.live()[0].catchup(), "");
    EXPECT_EQ(m3u::Catchup::unpack(lib.live()[1].catchup()), (m3u::Catchup{"", "3", ""}));
    EXPECT_EQ(m3u::catchupDays(m3u::Catchup::unpack(lib.live()[1].catchup())), 3);
}
