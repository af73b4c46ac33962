// Sections: their names are kept in the preferences, so they read back exactly as before.
#include "core/rules/section.h"

#include <gtest/gtest.h>

TEST(Sections, NamesAsKeptInThePreferencesReadBackAndNothingElseDoes) {
    const struct {
        Section section;
        const char* name;
    } kept[] = {{Section::home, "home"},           {Section::live, "live"},
                {Section::guide, "guide"},         {Section::movies, "movies"},
                {Section::series, "series"},       {Section::favorites, "favorites"},
                {Section::playlists, "playlists"}, {Section::settings, "settings"}};
    for (const auto& c : kept) {
        // Both directions are checked, so the two functions stay inverse to each other. The title
        // key must also be "nav." plus the same name, which ties a renamed section to its
        // translation entry.
        EXPECT_EQ(sectionName(c.section), QString::fromLatin1(c.name));
        EXPECT_EQ(sectionFromName(QString::fromLatin1(c.name)), c.section) << c.name;
        EXPECT_EQ(QString::fromLatin1(traitsOf(c.section).titleKey), QStringLiteral("nav.") + c.name);
    }
    // Matching is exact: other case, a leading space, the British spelling and the title key
    // "nav.live" are all refused. Callers get nullopt and need a section to fall back on.
    for (const char* outside : {"", "Movies", "movie", " home", "favourites", "section_home", "nav.live"})
        EXPECT_EQ(sectionFromName(QString::fromLatin1(outside)), std::nullopt) << outside;
}

TEST(Sections, OnlyCatalogueSectionsHaveACount) {
    const auto entry = [](Kind kind, const char* name) { return Entry(kind, QString::fromLatin1(name), QString()); };
    // The three lists differ in length, so a mix-up between them would show.
    const Library library({entry(Kind::live, "L1"), entry(Kind::live, "L2")},
                          {entry(Kind::movie, "M1"), entry(Kind::movie, "M2"), entry(Kind::movie, "M3")},
                          {entry(Kind::series, "S1")});
    const struct {
        Section section;
        std::optional<int> count;
    } cases[] = {{Section::live, 2},           {Section::movies, 3},           {Section::series, 1},
                 {Section::favorites, 7},      {Section::home, std::nullopt},  {Section::guide, std::nullopt},
                 {Section::playlists, std::nullopt}, {Section::settings, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(sectionCount(c.section, library, 7), c.count) << sectionName(c.section).toStdString();
}
