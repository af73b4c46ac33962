#pragma once

#include "core/xtream/models.h"
#include "theme/app_theme.h"
#include "theme/tokens.h"
#include "widgets/painted_tiles.h"

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

// Geometry and looks of the catalogue cards.
struct CardStyle {
    int radius = tokens::kRadius.card;
    int playIconSize = 40;
    double progressTrackOpacity = 0.45; // black under the bar, which may lie on the veil
    int textGap = tokens::kSpace.sm;
    TextLook name{13, QFont::DemiBold};
    TextLook group{11, QFont::Normal, TextTone::text, 0.55};
    int badgeInset = tokens::kSpace.sm;
    // Rating and info sit this far above the card's bottom edge, clear of the text lines.
    int badgeBottom = 44;
    int newRadius = 6;
    int newPaddingX = 6;
    int newPaddingY = 2;
    TextLook newText{9, QFont::Bold, TextTone::text, 1.0, 0.5};
    QColor gold = QColor(0xFF, 0xD2, 0x4A);
    double ratingPillOpacity = 0.70;
    int ratingStarSize = 11;
    int ratingPaddingX = 6;
    int ratingPaddingY = 3;
    int ratingGap = 3;
    TextLook rating{11, QFont::DemiBold};
    int circleRadius = 15;
    double circleOpacity = 0.54;
    int circleIconSize = 15;
    double lift = 3;
    int liftMs = 120;
    int rippleMs = 450;
    double rippleOpacity = 0.14;
};
inline constexpr CardStyle kCardStyle{};

// The inputs of one grid card (the library's `_Card`).
struct Card {
    Entry entry;
    bool liveStyle = false;
    bool favourite = false;
    bool focused = false;
    bool hovered = false;
    bool reduceMotion = false;
    std::optional<double> progress;
    bool hasInfo = false;
    qint64 nowSeconds = 0;
    // A live channel's programme on air, shown in place of its category; "" when not known.
    QString onAir;

    bool highlighted() const { return hovered || focused; }
};

// What a card shows over its picture.
struct CardBadges {
    bool veil = false;               // the dark veil with the play icon
    bool newBadge = false;           // "NEW"
    std::optional<QString> rating;   // the rating pill's text
    bool star = false;               // the favourite control
    bool goldStar = false;
    bool info = false;               // the info control
    bool lifted = false;             // raised above its place
};
CardBadges badgesFor(const Card& card);

// Where the parts of a card lie inside its tile.
struct CardGeometry {
    QRectF poster, name, group, favourite, info;
};
// Height of the text lines under the poster, gap included, at the current interface scale.
double cardTextHeight();
CardGeometry cardGeometry(const QRectF& tile);

// A press on the card: on the favourite control, the info control, or anywhere else.
enum class CardHit { none, card, favourite, info };
CardHit cardHitAt(const Card& card, const QRectF& tile, const QPointF& point);

// An ink ripple spreading from a point; `progress` 0..1.
struct CardRipple {
    QPointF centre;
    double progress = 0;
};

// Paints a card into its tile (lifted by `lift` pixels): poster with its picture, veil and play icon
// when highlighted, progress bar, name and group, and the badges. Returns how the picture was painted.
PosterPaint paintCard(QPainter& painter, const Card& card, const QRectF& tile, double lift,
                      const std::optional<CardRipple>& ripple, const LoadedImage& picture, qreal devicePixelRatio,
                      qint64 nowMs);

// The inputs of a continue-watching card: a progress row's name and logo and the watched share.
struct ContinueCard {
    QString name;
    QString logo;
    double progress = 0;
};
PosterPaint paintContinueCard(QPainter& painter, const ContinueCard& card, const QRectF& tile,
                              const LoadedImage& picture, qreal devicePixelRatio, qint64 nowMs);
// The poster part of a continue card's tile.
QRectF continuePosterRect(const QRectF& tile);
