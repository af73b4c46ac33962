#pragma once

#include "core/rules/section.h"
#include "theme/icons.h"

// A section's icon, wherever the section is offered (sidebar, dashboard tiles). The rest of what
// a section is lives in kSections; glyphs cannot, as the rules know no theme.
constexpr char32_t sectionGlyph(Section section) {
    switch (section) {
    case Section::home:
        return glyph::home;
    case Section::live:
        return glyph::liveTv;
    case Section::guide:
        return glyph::guide;
    case Section::movies:
        return glyph::movies;
    case Section::series:
        return glyph::series;
    case Section::favorites:
        return glyph::favorite;
    case Section::playlists:
        return glyph::playlists;
    case Section::settings:
        break;
    }
    return glyph::settings;
}
