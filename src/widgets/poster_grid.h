#pragma once

#include "widgets/poster_row.h"

// The person page's films and the catalogue search's hits: tiles that share the width, each at most
// `tileWidth` wide, with a gap after every tile (so the first one keeps the page's margin either way).
inline constexpr TileLook kFilmGridLook{.tileWidth = 160,
                                        .gap = 16,
                                        .margins = {0, 0, 16, 16},
                                        .hoverIcon = glyph::info};
inline constexpr TileLook kSearchGridLook{.tileWidth = 150,
                                          .gap = 14,
                                          .margins = {0, 0, 14, 14},
                                          .name = {12, QFont::DemiBold},
                                          .nameLines = 2};

// A wrapping grid of poster tiles that scrolls down.
class PosterGrid : public PosterTiles {
    Q_OBJECT
public:
    explicit PosterGrid(const TileLook& look, QWidget* parent = nullptr);
};
