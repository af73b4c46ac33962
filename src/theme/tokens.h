#pragma once

// Shared spacing, corner and motion tokens; every style struct of the interface is built from these.
namespace tokens {

struct Spacing {
    int hairline = 1;
    int xxs = 2;
    int xs = 4;
    int sm = 6;
    int md = 8;
    int gap = 10;
    int lg = 16;
    int xl = 24;
};
inline constexpr Spacing kSpace{};

struct Radii {
    int flag = 3;
    int small = 4;
    int field = 10;
    int card = 12;
    int dialog = 16;
    int pill = 20;
};
inline constexpr Radii kRadius{};

struct Motion {
    int themeBlendMs = 200;
    int shimmerTickMs = 60;
    int shimmerPeriodMs = 2200;
    int spinnerFrameMs = 16;
    int spinnerTurnMs = 1400;
    int snackBarMs = 4000;
};
inline constexpr Motion kMotion{};

// Menu rows of the popup menus (context menu, language pill).
inline constexpr int kMenuItemHeight = 48;

} // namespace tokens
