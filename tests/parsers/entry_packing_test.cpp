// The compact entry layout must be invisible: every field reads back exactly as given.
#include "core/xtream/models.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The cases fill this by position, so reordering the members would silently move texts to other
// fields.
struct Texts {
    QString name, url, logo, group, tvgId, seriesId, streamId;
};

// 6.5 has an exact binary form, which lets the tests compare the rating with plain equality.
Entry make(const Texts& t, Kind kind = Kind::movie) {
    EntryFields f;
    f.url = t.url;
    f.group = t.group;
    f.tvgId = t.tvgId;
    f.seriesId = t.seriesId;
    f.streamId = t.streamId;
    f.rating = 6.5;
    f.added = 1700000000;
    return Entry(kind, t.name, t.logo, f);
}

// The lower-case name has no expected text of its own: it must equal what QString::toLower makes
// of the name.
void expectTexts(const Entry& e, const Texts& t) {
    EXPECT_EQ(e.name(), t.name);
    EXPECT_EQ(e.url(), t.url);
    EXPECT_EQ(e.logo(), t.logo);
    EXPECT_EQ(e.group(), t.group);
    EXPECT_EQ(e.tvgId(), t.tvgId);
    EXPECT_EQ(e.seriesId(), t.seriesId);
    EXPECT_EQ(e.streamId(), t.streamId);
    EXPECT_EQ(e.nameLower(), t.name.toLower());
}

} // namespace

TEST(EntryPacking, FieldsReadBackExactly) {
    const QString longPrefix = QStringLiteral("http://line.example.com:8080/movie/alice/pw/");
    // The addresses vary in where their slashes fall and how wide their characters are: a long
    // prefix with an ASCII or Japanese ending, a lone slash, nothing but slashes, a text ending in
    // a slash, and emoji that take two UTF-16 units.
    const Texts cases[] = {
        {},
        {"Film", longPrefix + "1.mp4", "https://image.tmdb.org/t/p/w600/abc.jpg", "Drama", "", "", "1"},
        {"Братья", "http://x/y", "short/", "Кино", "tvg.ru", "42", "7"},
        {"千と千尋", longPrefix + "千と千尋.mkv", "https://img.example.com/posters/ポスター.jpg", "", "", "", ""},
        {"Only/Slash", "/", "////////////////", "", "", "", ""},
        {"Emoji 🎬", "rtmp://host.example.org/app/😀stream", "", "", "🎬", "", ""},
        {"x", longPrefix, longPrefix, "", "", "", ""},
        {"Latin-1 é", "http://host.example.org/é/ü/ÿ.mp4", "", "", "", "", "é"},
    };
    for (const Texts& t : cases) {
        SCOPED_TRACE(t.name.toStdString());
        const Entry e = make(t);
        expectTexts(e, t);
        expectTexts(e, t); // once materialised, the same again
        EXPECT_EQ(e.rating(), 6.5);
        EXPECT_EQ(e.added(), 1700000000);
    }
}

TEST(EntryPacking, UnpairedSurrogatesSurvive) {
    // A high surrogate followed by a letter, then a low one with no partner, is not valid UTF-16.
    // A trip through UTF-8 would lose these units, so the entry has to hand back the very units it
    // was given.
    const QChar lone[] = {QChar(0xD800), QChar(u'a'), QChar(0xDC00)};
    const QString odd(lone, 3);
    const Texts t{odd, "http://host.example.com/path/" + odd, odd, "", odd, odd, odd};
    expectTexts(make(t), t);
}

TEST(EntryPacking, CopiesOfFieldsOutliveTheEntry) {
    QString url, logo;
    {
        // The entry lives only in this block, so the checks after it read the copies when their
        // source is gone.
        const Entry e = make({"A", "http://line.example.com:8080/movie/u/p/1.mp4", "http://img.example.com/a/b.jpg",
                              "", "", "", "1"});
        url = e.url();
        logo = e.logo();
    }
    EXPECT_EQ(url, "http://line.example.com:8080/movie/u/p/1.mp4");
    EXPECT_EQ(logo, "http://img.example.com/a/b.jpg");
    // Writing to the copy must work too, not just reading it, once the entry is destroyed.
    url.append(u'!');
    EXPECT_TRUE(url.endsWith(u'!'));
}

TEST(EntryPacking, EqualityAndJsonIgnoreWhetherFieldsWereRead) {
    const Texts t{"Film", "http://line.example.com:8080/movie/u/p/1.mp4", "http://img.example.com/a/b.jpg",
                  "Drama", "tv", "s", "1"};
    // Two entries with the same texts, of which only the second has its url and logo read before
    // the comparison. Any state that a first read leaves behind must not show in equality or in
    // the JSON.
    const Entry fresh = make(t);
    const Entry read = make(t);
    (void)read.url();
    (void)read.logo();
    EXPECT_EQ(fresh, read);
    EXPECT_EQ(fresh.toJson(), read.toJson());
    EXPECT_EQ(Entry::fromJson(fresh.toJson()), fresh);
    // One extra character in the address is enough to make entries differ, and so is a series id
    // that is empty on one side.
    EXPECT_NE(fresh, make({"Film", t.url + "x", t.logo, t.group, t.tvgId, t.seriesId, t.streamId}));
    EXPECT_NE(fresh, make({"Film", t.url, t.logo, t.group, t.tvgId, "", t.streamId}));
}

// The address is the identity when there is one. A series without an address uses "series:" and
// its id, and an entry with neither falls back to its name.
TEST(EntryPacking, UidFollowsTheIdentityRule) {
    EXPECT_EQ(make({"N", "http://a.example.com/movie/1.mp4", "", "", "", "", ""}).uid(),
              "http://a.example.com/movie/1.mp4");
    EXPECT_EQ(make({"N", "", "", "", "", "42", ""}, Kind::series).uid(), "series:42");
    EXPECT_EQ(make({"N", "", "", "", "", "", ""}).uid(), "N");
}

TEST(EntryPacking, ConcurrentFirstReadsAgree) {
    for (int round = 0; round < 50; ++round) {
        // A new entry for each round, because only the first read of a field can race; later reads
        // find it done. Repeating the round gives the threads more chances to collide.
        const Entry e = make({"A", "http://line.example.com:8080/live/u/p/" + QString::number(round) + ".m3u8",
                              "http://img.example.com/logos/1.png", "", "", "", QString::number(round)});
        std::vector<const QString*> seen(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] { seen[std::size_t(i)] = &e.url(); });
        // Joining comes before seen is read; it is what makes the threads' writes visible here.
        for (auto& thread : threads)
            thread.join();
        for (const QString* s : seen)
            ASSERT_EQ(s, seen[0]);
        ASSERT_EQ(*seen[0], "http://line.example.com:8080/live/u/p/" + QString::number(round) + ".m3u8");
    }
}

// The entries are read after the thread that built them has ended, so their storage must not
// depend on anything local to that thread. The join also lets the list go without a lock.
TEST(EntryPacking, EntriesMadeOnWorkersOutliveTheirThread) {
    EntryList list;
    std::thread worker([&list] {
        for (int i = 0; i < 100; ++i)
            list.append(make({"A", "http://line.example.com:8080/movie/u/p/" + QString::number(i) + ".mp4", "", "",
                              "", "", QString::number(i)}));
    });
    worker.join();
    ASSERT_EQ(list.size(), 100);
    EXPECT_EQ(list[99].url(), "http://line.example.com:8080/movie/u/p/99.mp4");
}

namespace {

// The texts of a table case as UTF-8, as a database row holds them.
Entry makeFromUtf8(const Texts& t, const std::array<QByteArray, 6>& keep, Kind kind = Kind::movie) {
    // The order of keep is url, logo, tvgId, seriesId, streamId, name. The group is taken from t
    // as a QString and never passes through UTF-8.
    EntryUtf8Texts u;
    u.url = keep[0];
    u.logo = keep[1];
    u.tvgId = keep[2];
    u.seriesId = keep[3];
    u.streamId = keep[4];
    u.group = t.group;
    u.rating = 6.5;
    u.added = 1700000000;
    // The name is passed as a view into keep, so the caller's array must live until the
    // constructor returns.
    return Entry(kind, QByteArrayView(keep[5]), std::move(u));
}

} // namespace

// Writers bind the UTF-8 of every field and readers build entries from it: both must agree with
// QString's own conversions, whatever the packing did with the text.
TEST(EntryPacking, Utf8FormsAgreeWithQString) {
    const QString longPrefix = QStringLiteral("http://line.example.com:8080/movie/alice/pw/");
    // Adds the noncharacter U+FFFF and a high surrogate at the very end of the text, where a
    // converter looking for its partner could read too far.
    const QChar lone[] = {QChar(0xD800), QChar(u'a'), QChar(0xDC00), QChar(0xFFFF), QChar(0xDBFF)};
    const QString odd(lone, 5);
    const Texts cases[] = {
        {},
        {"Summer Night (1987)", longPrefix + "1.mp4", "https://image.tmdb.org/t/p/w600/abc.jpg", "Drama", "", "", "1"},
        {"lower case only", "http://x/y", "short/", "Кино", "tvg.ru", "42", "7"},
        {"千と千尋", longPrefix + "千と千尋.mkv", "https://img.example.com/posters/ポスター.jpg", "", "", "", ""},
        {"Emoji 🎬", "rtmp://host.example.org/app/😀stream", "", "", "🎬", "", ""},
        {"Latin-1 É", "http://host.example.org/é/ü/ÿ.mp4", "", "Ärger", "", "", "é"},
        {"الرسالة", "http://host.example.org/live/u/p/1.m3u8", "", "", "", "", "1"},
        {odd, "http://host.example.com/path/" + odd, odd, odd, odd, odd, odd},
    };
    // One object serves every case, so load has to replace all that the previous entry left: the
    // group "Ärger" of one case is followed by an empty group in the next.
    EntryUtf8 utf8;
    for (const Texts& t : cases) {
        SCOPED_TRACE(t.name.toStdString());
        const Entry e = make(t);
        utf8.load(e);
        const std::pair<EntryUtf8::Field, QString> fields[] = {
            {EntryUtf8::name, t.name},   {EntryUtf8::url, t.url},         {EntryUtf8::logo, t.logo},
            {EntryUtf8::group, t.group}, {EntryUtf8::tvgId, t.tvgId},     {EntryUtf8::seriesId, t.seriesId},
            {EntryUtf8::streamId, t.streamId}};
        for (const auto& [field, text] : fields) {
            EXPECT_EQ(utf8.text(field).toByteArray(), text.toUtf8()) << "field " << field;
            // An empty text must still have a non-null pointer, so that it can be told from a
            // missing value.
            EXPECT_NE(utf8.text(field).data(), nullptr);
        }
        // Reading the bytes back gives the entry QString::fromUtf8 of them would.
        const std::array<QByteArray, 6> keep{t.url.toUtf8(),      t.logo.toUtf8(),     t.tvgId.toUtf8(),
                                             t.seriesId.toUtf8(), t.streamId.toUtf8(), t.name.toUtf8()};
        // What comes back is compared with the decoded bytes, not with t, because lone surrogates
        // do not survive toUtf8. For well-formed texts the two are the same.
        const Texts decoded{QString::fromUtf8(keep[5]), QString::fromUtf8(keep[0]), QString::fromUtf8(keep[1]),
                            t.group,                    QString::fromUtf8(keep[2]), QString::fromUtf8(keep[3]),
                            QString::fromUtf8(keep[4])};
        const Entry back = makeFromUtf8(t, keep);
        expectTexts(back, decoded);
        EXPECT_EQ(back, make(decoded));
    }
}

TEST(EntryPacking, InvalidUtf8ReadsAsReplacementCharacters) {
    // \xC3 needs a continuation byte but meets a space, and \xFF and \xFE never occur in UTF-8. In
    // the address below, \xE2\x82 is a three-byte sequence cut short by the dot.
    static constexpr char badText[] = "Bad \xC3 name \xFF\xFE";
    static constexpr char badAddressText[] = "http://host.example.com/movie/\xE2\x82.mp4";
    // The size leaves out the literal's closing zero byte, which would otherwise become part of
    // the name.
    const QByteArray bad(badText, sizeof badText - 1);
    const QByteArray badAddress(badAddressText, sizeof badAddressText - 1);
    const std::array<QByteArray, 6> keep{badAddress, QByteArray(), QByteArray(), QByteArray(), "9", bad};
    const Entry e = makeFromUtf8({}, keep);
    EXPECT_EQ(e.name(), QString::fromUtf8(bad));
    EXPECT_TRUE(e.name().contains(QChar::ReplacementCharacter));
    EXPECT_EQ(e.url(), QString::fromUtf8(badAddress));
    EXPECT_EQ(e.nameLower(), QString::fromUtf8(bad).toLower());
}
