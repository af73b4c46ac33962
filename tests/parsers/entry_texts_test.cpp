// Entries built from views must be the entries the QString constructor builds from the same texts.
#include "core/xtream/models.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Filled by position in the case table, so the order of the members matters.
struct Texts {
    QString name, url, logo, group, tvgId, seriesId, streamId;
};

// Through the QString constructor.
Entry fromStrings(Kind kind, const Texts& t) {
    // The rating and added values must stay the same as in fromViews, since the entries from both
    // are compared whole. 7.25 is exact in binary, so it passes through JSON unchanged.
    return Entry::fromJson({{QStringLiteral("kind"), kindName(kind)},
                            {QStringLiteral("name"), t.name},
                            {QStringLiteral("url"), t.url},
                            {QStringLiteral("logo"), t.logo},
                            {QStringLiteral("group"), t.group},
                            {QStringLiteral("tvgId"), t.tvgId},
                            {QStringLiteral("seriesId"), t.seriesId},
                            {QStringLiteral("streamId"), t.streamId},
                            {QStringLiteral("rating"), 7.25},
                            {QStringLiteral("added"), 1650000000}});
}

// The views point into one text that is gone by the time the entry is read.
Entry fromViews(Kind kind, const Texts& t) {
    auto line = std::make_unique<QString>();
    const QString* parts[] = {&t.url, &t.logo, &t.tvgId, &t.seriesId, &t.streamId};
    QStringView views[5];
    // The text is completed before the first view is taken, because an append may move it and
    // leave earlier views dangling. The bar after each part makes a read past a view's end show up
    // as a wrong character.
    for (const QString* part : parts)
        line->append(*part + u'|');
    qsizetype at = 0;
    for (int i = 0; i < 5; ++i) {
        views[i] = QStringView(*line).sliced(at, parts[i]->size());
        at += parts[i]->size() + 1;
    }
    EntryTexts texts;
    texts.url = views[0];
    texts.logo = views[1];
    texts.tvgId = views[2];
    texts.seriesId = views[3];
    texts.streamId = views[4];
    texts.group = t.group;
    texts.rating = 7.25;
    texts.added = 1650000000;
    const Entry entry(kind, t.name, std::move(texts));
    // Frees the text while the entry is still in use, so an entry that had kept a view instead of
    // its own copy would read freed memory in the caller's checks.
    line.reset();
    return entry;
}

} // namespace

TEST(EntryTexts, ViewsGiveTheSameEntryAsStrings) {
    const QString account = QStringLiteral("http://line.example.com:8080/series/alice/pw/");
    // The surrogates stand in reverse order, a low one first and a high one last, so neither can
    // form a pair and both must come through unchanged.
    const QChar lone[] = {QChar(0xDC00), QChar(u'x'), QChar(0xD800)};
    const QString odd(lone, 3);
    const Texts cases[] = {
        {},
        {"already lower", "", "", "", "", "", ""},
        {"Mixed Case HD A-Z", account + "1.mp4", "https://image.tmdb.org/t/p/w600/a.jpg", "VOD | Drama", "bbc.uk", "9",
         "1"},
        {"ÉCOLE Ünï", "http://host.example.org/é/ü/ÿ.mp4", "http://h/l.png", "Ciné", "é", "", "é"},
        {"Москва", "http://x/y", "short/", "Кино", "tvg.ru", "42", "7"},
        // İ lowers to two characters, the Kelvin sign to an ASCII k.
        {"İSTANBUL ÇARŞI", account + "İ.ts", "", "", "", "", ""},
        {"\u212A Kelvin", "rtmp://a.example/😀stream", "", "", "🎬", "", ""},
        {"千と千尋", account + "千と千尋.mkv", "https://img.example.com/posters/ポスター.jpg", "", "", "", ""},
        {"Emoji 🎬 Title", "http://host.example.com/path/🎬.mp4", "🎬", "🎬", "", "🎬", ""},
        {odd, "http://host.example.com/path/" + odd, odd, odd, odd, odd, odd},
        {"Slashes", "/", "////////////////", "", "", "", ""},
        {"Prefix Only", account, account, "", "", "", ""},
    };
    for (const Texts& t : cases) {
        // Each case runs for all three kinds because uid depends on the kind as well as on the
        // texts.
        for (const Kind kind : {Kind::live, Kind::movie, Kind::series}) {
            SCOPED_TRACE(t.name.toStdString() + " / " + kindName(kind).toStdString());
            const Entry expected = fromStrings(kind, t);
            const Entry actual = fromViews(kind, t);
            EXPECT_EQ(actual, expected);
            EXPECT_EQ(actual.kind(), kind);
            EXPECT_EQ(actual.name(), t.name);
            // Checked against toLower itself and not just against the other entry, as both
            // constructors could share the same mistake.
            EXPECT_EQ(actual.nameLower(), t.name.toLower());
            EXPECT_EQ(actual.nameLower(), expected.nameLower());
            EXPECT_EQ(actual.url(), t.url);
            EXPECT_EQ(actual.logo(), t.logo);
            EXPECT_EQ(actual.group(), t.group);
            EXPECT_EQ(actual.tvgId(), t.tvgId);
            EXPECT_EQ(actual.seriesId(), t.seriesId);
            EXPECT_EQ(actual.streamId(), t.streamId);
            EXPECT_EQ(actual.rating(), 7.25);
            EXPECT_EQ(actual.added(), 1650000000);
            EXPECT_EQ(actual.uid(), expected.uid());
            EXPECT_EQ(actual.toJson(), expected.toJson());
        }
    }
}

// A name with nothing to lower keeps one text for both; any other gets a text of its own.
TEST(EntryTexts, LowerCaseNameIsSharedOnlyWhenUnchanged) {
    // The characters @ [ ` { are the direct neighbours of A-Z and a-z in ASCII, so a range test
    // that is off by one would change them.
    const QString cases[] = {QStringLiteral("news 24"), QStringLiteral("News 24"), QStringLiteral("ÉCOLE"),
                             QStringLiteral("école"), QString(), QStringLiteral("ZZ"), QStringLiteral("@[`{")};
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        const Entry entry(Kind::live, name, EntryTexts{});
        EXPECT_EQ(entry.nameLower(), name.toLower());
        // Sharing is seen from the data pointers, and must hold exactly when lowering changes
        // nothing: "news 24" gives equal pointers, "News 24" different ones.
        EXPECT_EQ(entry.nameLower().constData() == entry.name().constData(), name.toLower() == name);
    }
}

// A name and its lower case may share one block: copies must outlive the entry and change apart.
TEST(EntryTexts, NameCopiesOutliveTheEntryAndChangeApart) {
    // Keeping both copies, only the name or only the lower case makes each of them in turn the
    // last holder of whatever block they share. A copy that is not kept stays empty, which is why
    // its expected text is only what was added.
    const struct {
        bool keepName, keepLower;
    } holders[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& keep : holders) {
        SCOPED_TRACE(std::to_string(keep.keepName) + std::to_string(keep.keepLower));
        QString name, lower;
        {
            // The capitals make the lower-case name a text of its own, so the two copies really
            // differ.
            const Entry entry(Kind::live, u"Sky Sports News HD", EntryTexts{});
            if (keep.keepName)
                name = entry.name();
            if (keep.keepLower)
                lower = entry.nameLower();
        }
        // These edits run after the entry is gone and grow both texts at both ends. If the two lie
        // side by side in one block, growing in place in either direction would overwrite the
        // other, and the comparisons below would show it.
        name.append(QStringLiteral(" appended past the end of the text"));
        name.prepend(u'>');
        lower.prepend(QStringLiteral("prepended before the start of the text "));
        lower.append(u'<');
        EXPECT_EQ(name, keep.keepName ? QStringLiteral(">Sky Sports News HD appended past the end of the text")
                                      : QStringLiteral("> appended past the end of the text"));
        EXPECT_EQ(lower, keep.keepLower ? QStringLiteral("prepended before the start of the text sky sports news hd<")
                                        : QStringLiteral("prepended before the start of the text <"));
    }
}
