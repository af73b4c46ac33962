/*
 * Paints catalogue and continue-watching cards straight onto a painter and tells which part of a
 * catalogue card a point hits. `badgesFor` decides what a card shows and `cardGeometry` where it
 * goes; painting and hit testing both ask these two, so a control cannot be drawn in one place and
 * answer in another. The text height comes from fonts kept for the current interface scale, and
 * the poster gets whatever height the text leaves.
 */
#include "widgets/catalogue_card.h"

#include "core/i18n/strings.h"
#include "core/rules/library_rules.h"
#include "theme/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const CardStyle& s = kCardStyle;

// Spacing is set only when the look asks for it, in absolute units rather than as a percentage.
QFont fontOf(const TextLook& look) {
    QFont font = appFont(look.pointSize, look.weight);
    if (look.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, look.letterSpacing);
    return font;
}

// Fonts follow the interface scale; building them is not free, so they are kept per scale.
struct CardFonts {
    // No real scale is negative, so the first call always builds the fonts.
    double scale = -1;
    QFont name, group, badge, rating;
    double nameHeight = 0, groupHeight = 0;
};
// Returns one shared set, refilled in place when the scale changes. A reference held across such a
// change shows the new fonts, so fetch it anew for each use instead of storing copies of the
// heights.
const CardFonts& cardFonts() {
    static CardFonts fonts;
    if (fonts.scale != currentUiScale()) {
        fonts.scale = currentUiScale();
        fonts.name = fontOf(s.name);
        fonts.group = fontOf(s.group);
        fonts.badge = fontOf(s.newText);
        fonts.rating = fontOf(s.rating);
        fonts.nameHeight = QFontMetricsF(fonts.name).height();
        fonts.groupHeight = QFontMetricsF(fonts.group).height();
    }
    return fonts;
}

// Measured up from the tile's bottom. The fixed distance holds until larger text would reach the
// badges: with the 44 and 6 of the sketch below, a text height of 36 gives 44, but 50 gives 56.
double badgeBottom() {
    return std::max<double>(s.badgeBottom, cardTextHeight() + s.badgeInset);
}

// Takes the circle's right and top edges, as both controls hang from the right side of the card.
QRectF circleAt(double right, double top) {
    const double d = 2.0 * s.circleRadius;
    return QRectF(right - d, top, d, d);
}

void paintCircleButton(QPainter& painter, const QRectF& box, char32_t glyph, const QColor& color, qreal dpr) {
    painter.setPen(Qt::NoPen);
    // Turns an opacity from 0 to 1 into an alpha from 0 to 255; 0.5 becomes 128.
    painter.setBrush(QColor(0, 0, 0, int(std::lround(255 * s.circleOpacity))));
    painter.drawEllipse(box);
    const QPixmap icon = cachedIconPixmap(glyph, color, s.circleIconSize, dpr);
    painter.drawPixmap(QPointF(box.center().x() - s.circleIconSize / 2.0, box.center().y() - s.circleIconSize / 2.0),
                       icon);
}

void paintText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
               Qt::LayoutDirection direction) {
    painter.setPen(color);
    drawCardText(painter, box, text, font, direction, false, 1);
}

//  +-------------------------+
//  | NEW               (★)   |   badges 6 from the card's edges
//  |                         |
//  |  ★ 7.5            (i)   |   44 above the card's bottom
//  |=========== progress ====|   4 high, along the poster's bottom
//  +-------------------------+
//   6
//   Name of the item…            13 semi-bold
//   Group                        11 at 55 %
void paintBadges(QPainter& painter, const Card& card, const QRectF& tile, qreal dpr) {
    const CardFonts& fonts = cardFonts();
    const CardBadges badges = badgesFor(card);
    if (badges.newBadge) {
        const QFontMetricsF metrics(fonts.badge);
        const QString text = Strings::of().t(QStringLiteral("lib.new"));
        // Sized from the measured text, so a longer translation widens the pill.
        const QRectF pill(tile.left() + s.badgeInset, tile.top() + s.badgeInset,
                          metrics.horizontalAdvance(text) + 2 * s.newPaddingX, metrics.height() + 2 * s.newPaddingY);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentPalette().accent);
        painter.drawRoundedRect(pill, s.newRadius, s.newRadius);
        painter.setFont(fonts.badge);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, text);
    }
    if (badges.rating) {
        const QFontMetricsF metrics(fonts.rating);
        const QString& text = *badges.rating;
        // The taller of text and star sets the height, so neither sticks out at any interface
        // scale.
        const double height = std::max<double>(metrics.height(), s.ratingStarSize) + 2 * s.ratingPaddingY;
        const double width = s.ratingPaddingX * 2 + s.ratingStarSize + s.ratingGap + metrics.horizontalAdvance(text);
        // The pill's lower edge is level with that of the info circle, which `cardGeometry` places
        // by the same distance.
        const QRectF pill(tile.left() + s.badgeInset, tile.bottom() - badgeBottom() - height, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(std::lround(255 * s.ratingPillOpacity))));
        // A radius of half the height gives fully round ends.
        painter.drawRoundedRect(pill, height / 2, height / 2);
        painter.drawPixmap(QPointF(pill.left() + s.ratingPaddingX, pill.center().y() - s.ratingStarSize / 2.0),
                           cachedIconPixmap(glyph::star, s.gold, s.ratingStarSize, dpr));
        painter.setFont(fonts.rating);
        painter.setPen(Qt::white);
        // One spare unit of width leaves room for rounding in the text's measured advance.
        const QRectF label(pill.left() + s.ratingPaddingX + s.ratingStarSize + s.ratingGap, pill.top(),
                           metrics.horizontalAdvance(text) + 1, pill.height());
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    const CardGeometry geometry = cardGeometry(tile);
    // A favourite has a filled gold star; a card that is merely highlighted has a white outline to
    // tap.
    if (badges.star) {
        paintCircleButton(painter, geometry.favourite, badges.goldStar ? glyph::star : glyph::starBorder,
                          badges.goldStar ? s.gold : QColor(Qt::white), dpr);
    }
    if (badges.info)
        paintCircleButton(painter, geometry.info, glyph::info, Qt::white, dpr);
}

} // namespace

// The one place that decides what is visible. A favourite film neither hovered nor focused gets
// the gold star but no veil, rating or info control; once highlighted it gains them, the rating
// only if above 0 and the info control only if the card has info. Live cards never carry the new
// badge or a rating.
CardBadges badgesFor(const Card& card) {
    CardBadges badges;
    const bool highlighted = card.highlighted();
    badges.veil = highlighted;
    badges.newBadge = !card.liveStyle && library::isNew(card.entry.added(), card.nowSeconds);
    if (!card.liveStyle && highlighted && card.entry.rating() > 0)
        badges.rating = library::ratingText(card.entry.rating());
    badges.star = highlighted || card.favourite;
    badges.goldStar = card.favourite;
    badges.info = card.hasInfo && highlighted;
    badges.lifted = highlighted && !card.reduceMotion;
    return badges;
}

// Counts the second line even when a card has none, so posters of equally large tiles keep the
// same height.
double cardTextHeight() {
    const CardFonts& fonts = cardFonts();
    return s.textGap + fonts.nameHeight + fonts.groupHeight;
}

// Lays the card out from the top: poster, gap, name, second line. With 40 for the text, a tile 300
// high gets a poster of 260, and one of 30 gets a poster of 0 rather than a negative height. Pass
// a tile already moved by its lift if the card is raised, as all the boxes are relative to it.
CardGeometry cardGeometry(const QRectF& tile) {
    const CardFonts& fonts = cardFonts();
    CardGeometry g;
    g.poster = QRectF(tile.left(), tile.top(), tile.width(), std::max(0.0, tile.height() - cardTextHeight()));
    g.name = QRectF(tile.left(), g.poster.bottom() + s.textGap, tile.width(), fonts.nameHeight);
    g.group = QRectF(tile.left(), g.name.bottom(), tile.width(), fonts.groupHeight);
    g.favourite = circleAt(tile.right() - s.badgeInset, tile.top() + s.badgeInset);
    g.info = circleAt(tile.right() - s.badgeInset, tile.bottom() - badgeBottom() - 2.0 * s.circleRadius);
    return g;
}

// The tile must be where the card is painted, lift included. The controls are asked before the
// card because they lie on top of it.
CardHit cardHitAt(const Card& card, const QRectF& tile, const QPointF& point) {
    if (!tile.contains(point))
        return CardHit::none;
    const CardGeometry g = cardGeometry(tile);
    auto inCircle = [&point](const QRectF& box) {
        const QPointF d = point - box.center();
        // Compares squared distances, so corners of the box do not count. In a box 30 wide the
        // limit is 225: a point 10 and 10 off the centre (200) hits, one 12 and 12 off (288)
        // misses.
        return d.x() * d.x() + d.y() * d.y() <= box.width() * box.width() / 4;
    };
    // The controls answer where they are drawn: the star while highlighted or a favourite, the info
    // control while highlighted.
    const CardBadges badges = badgesFor(card);
    if (badges.star && inCircle(g.favourite))
        return CardHit::favourite;
    if (badges.info && inCircle(g.info))
        return CardHit::info;
    return CardHit::card;
}

// Takes the resting tile and applies the lift itself. The order matters, as later parts cover
// earlier ones: poster, veil, progress and ripple, then ring, texts and badges. What `paintPoster`
// reports is handed back to the caller.
PosterPaint paintCard(QPainter& painter, const Card& card, const QRectF& untranslated, double lift,
                      const std::optional<CardRipple>& ripple, const LoadedImage& picture, qreal dpr, qint64 nowMs) {
    const AppPalette& palette = currentPalette();
    const QRectF tile = untranslated.translated(0, -lift);
    const CardGeometry g = cardGeometry(tile);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath outline;
    outline.addRoundedRect(g.poster, s.radius, s.radius);
    // A second saved state, so the rounded clip can be dropped on its own while the outer one
    // still guards the caller's painter.
    painter.save();
    painter.setClipPath(outline);
    // A live card's picture is shown whole, while other posters fill the area and may be cropped.
    const PosterPaint shown = paintPoster(painter, g.poster, picture,
                                          card.liveStyle ? PosterFit::contain : PosterFit::cover, glyph::image, dpr,
                                          nowMs);
    if (badgesFor(card).veil)
        paintTileVeil(painter, g.poster, glyph::play, s.playIconSize, dpr);
    if (card.progress)
        paintTileProgress(painter, g.poster, *card.progress,
                          QColor(0, 0, 0, int(std::lround(255 * s.progressTrackOpacity))));
    if (ripple && ripple->progress < 1.0) {
        // The poster's diagonal is the longest distance inside it, so the full ripple covers it
        // from any press point. The square root makes the area grow evenly: at a quarter of the
        // time the radius is already half the reach, with three quarters of the opacity left.
        const double reach = std::hypot(g.poster.width(), g.poster.height());
        const double radius = reach * std::sqrt(ripple->progress);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(palette.text, s.rippleOpacity * (1.0 - ripple->progress)));
        painter.drawEllipse(ripple->centre - QPointF(0, lift), radius, radius);
    }
    // Ends the clip; the texts lie below the poster and would be cut away by it.
    painter.restore();
    if (card.highlighted())
        paintTileRing(painter, g.poster, s.radius);

    const CardFonts& fonts = cardFonts();
    const Qt::LayoutDirection direction = painter.layoutDirection();
    paintText(painter, g.name, card.entry.name(), fonts.name, palette.text, direction);
    // What is on air takes the place of the group name; if both are empty the line stays blank but
    // keeps its room.
    const QString& second = card.onAir.isEmpty() ? card.entry.group() : card.onAir;
    if (!second.isEmpty())
        paintText(painter, g.group, second, fonts.group, textColor(palette, s.group), direction);
    paintBadges(painter, card, tile, dpr);
    painter.restore();
    return shown;
}

// Only one line of text is set aside here, unlike on a catalogue card. A tile 150 high with 30 for
// gap and name leaves a poster of 120.
QRectF continuePosterRect(const QRectF& tile) {
    return QRectF(tile.left(), tile.top(), tile.width(),
                  std::max(0.0, tile.height() - s.textGap - cardFonts().nameHeight));
}

PosterPaint paintContinueCard(QPainter& painter, const ContinueCard& card, const QRectF& tile,
                              const LoadedImage& picture, qreal dpr, qint64 nowMs) {
    const AppPalette& palette = currentPalette();
    const QRectF poster = continuePosterRect(tile);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(poster, s.radius, s.radius);
    painter.setClipPath(outline);
    const PosterPaint shown = paintPoster(painter, poster, picture, PosterFit::cover, glyph::image, dpr, nowMs);
    // Drawn for each continue card, with a white track where catalogue cards have a black one.
    paintTileProgress(painter, poster, card.progress,
                      QColor(255, 255, 255, int(std::lround(255 * kTileMarks.lightTrackOpacity))));
    // The name lies outside the poster's outline and would not appear with the clip still on.
    painter.setClipping(false);
    const QRectF name(tile.left(), poster.bottom() + s.textGap, tile.width(), cardFonts().nameHeight);
    paintText(painter, name, card.name, cardFonts().name, palette.text, painter.layoutDirection());
    painter.restore();
    return shown;
}
