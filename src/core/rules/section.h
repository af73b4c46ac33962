#pragma once

// The places of the home shell. Their names are kept in the preferences (the first section shown,
// each section's last category), so a name never changes once given.

#include "core/xtream/models.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

enum class Section { home, live, guide, movies, series, favorites, playlists, settings };

struct SectionTraits {
    Section section;
    const char* name;
    const char* titleKey;
    // Ctrl+N switches to it; 0: no shortcut.
    int shortcut;
    // What a catalogue section shows; favourites show every kind, the other places none.
    std::optional<Kind> kind;
    bool catalogue; // shown by the library screen, with a count beside it
    bool startable; // may be the first section after sign-in
};

// In sidebar order: six above the gap, then playlists and settings.
inline constexpr std::array<SectionTraits, 8> kSections{{
    {Section::home, "home", "nav.home", 1, std::nullopt, false, true},
    {Section::live, "live", "nav.live", 2, Kind::live, true, true},
    {Section::guide, "guide", "nav.guide", 3, std::nullopt, false, false},
    {Section::movies, "movies", "nav.movies", 4, Kind::movie, true, true},
    {Section::series, "series", "nav.series", 5, Kind::series, true, true},
    {Section::favorites, "favorites", "nav.favorites", 6, std::nullopt, true, false},
    {Section::playlists, "playlists", "nav.playlists", 0, std::nullopt, false, false},
    {Section::settings, "settings", "nav.settings", 0, std::nullopt, false, false},
}};

constexpr const SectionTraits& traitsOf(Section section) {
    return kSections[std::size_t(section)];
}

QString sectionName(Section section);
// The section of a name from outside (preferences, object names); nothing for an unknown name.
std::optional<Section> sectionFromName(QStringView name);
// The section shown first for a remembered preference: a startable section, else home.
Section startupSection(const QString& preference);
// How many items a catalogue section holds; nothing for the other places.
std::optional<int> sectionCount(Section section, const Library& library, int favourites);
