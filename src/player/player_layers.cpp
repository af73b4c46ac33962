/*
 * Paints and fills three layers that sit over the picture: an error panel made of labels and
 * buttons, a channel banner, and a subtitle block. Each keeps the values last handed to its
 * setters and draws from them, so a setter stores first and repaints after. The error panel
 * answers a button press only by emitting a signal, and leaves the reaction to whoever listens.
 * The banner measures itself in sizeHint() and draws itself in paintEvent() with the same fonts
 * and paddings, so a change to one has to be made in the other too.
 */
#include "player/player_layers.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double kErrorScrim = 0.86;
constexpr TextLook kMessageLook{15, QFont::DemiBold};
constexpr TextLook kHintLook{12.5, QFont::Normal, TextTone::muted};
constexpr int kButtonGlyph = 18;

QColor onVideoText() { return QColor(Qt::white); }

} // namespace

PlayerErrorOverlay::PlayerErrorOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerError"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(tokens::kSpace.xl, tokens::kSpace.xl, tokens::kSpace.xl, tokens::kSpace.xl);
    column->setSpacing(tokens::kSpace.md);
    column->addStretch(1);

    _icon = new QLabel(this);
    _icon->setObjectName(QStringLiteral("playerErrorIcon"));
    _icon->setAlignment(Qt::AlignCenter);
    _icon->setFixedHeight(kPlayerStyle.errorIcon);
    column->addWidget(_icon, 0, Qt::AlignHCenter);

    // Assigns the member through the pointer reference and appends to the column, so the order of
    // the calls is the order on screen.
    const auto addText = [this, column](QLabel*& label, const char* name, const TextLook& look) {
        label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setMaximumWidth(kPlayerStyle.errorMaxWidth);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        // The message can carry a channel's name and the hint a detected country.
        label->setTextFormat(Qt::PlainText);
        setTextLook(label, look);
        // In a row of its own, so its wrapped height is asked for the width it gets (up to its
        // maximum), not for the whole overlay's.
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        // With 100 parts against 1 on each side the label takes nearly the whole row until it
        // meets its maximum. In a row 1020 wide its share would be 1000, so it stops at 520 and
        // the two stretches share the rest, which centres it.
        row->addWidget(label, 100);
        row->addStretch(1);
        column->addLayout(row);
    };
    addText(_message, "playerErrorMessage", kMessageLook);
    QPalette messagePalette = _message->palette();
    messagePalette.setColor(QPalette::WindowText, kPlayerStyle.errorText);
    _message->setPalette(messagePalette);
    addText(_hint, "playerErrorHint", kHintLook);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(tokens::kSpace.gap);
    buttons->addStretch(1);
    _tryAgain = new QPushButton(this);
    _tryAgain->setObjectName(QStringLiteral("playerTryAgain"));
    _tryAgain->setProperty("variant", QStringLiteral("filled"));
    _tryAgain->setCursor(Qt::PointingHandCursor);
    _contact = new QPushButton(this);
    _contact->setObjectName(QStringLiteral("playerContact"));
    _contact->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard with the page (Escape closes it); Tab still reaches the buttons.
    _tryAgain->setFocusPolicy(Qt::TabFocus);
    _contact->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(_tryAgain);
    buttons->addWidget(_contact);
    buttons->addStretch(1);
    column->addSpacing(tokens::kSpace.md);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(_tryAgain, &QPushButton::clicked, this, &PlayerErrorOverlay::tryAgain);
    connect(_contact, &QPushButton::clicked, this, &PlayerErrorOverlay::contactProvider);
    followLanguage(this, [this]() { _retranslate(); });
    followTheme(this, [this]() { _paintIcons(); });
    // These direct calls give the buttons their first texts and icons, without relying on when the
    // callbacks above run.
    _retranslate();
    _paintIcons();
}

// Replaces the whole content but does not show the overlay; that stays with the caller. An empty
// hint is hidden so that it leaves no blank row. The look is stored first because _paintIcons()
// picks the glyph from it.
void PlayerErrorOverlay::present(FailureLook look, const QString& message, const QString& hint) {
    _look = look;
    _message->setText(message);
    _hint->setText(hint);
    _hint->setVisible(!hint.isEmpty());
    _contact->setVisible(look == FailureLook::restricted);
    _paintIcons();
}

QString PlayerErrorOverlay::message() const { return _message->text(); }

// isHidden() reads the label's own flag, so the hint can be read back while the overlay itself is
// not on screen; isVisible() would be false then.
QString PlayerErrorOverlay::hint() const { return _hint->isHidden() ? QString() : _hint->text(); }

void PlayerErrorOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(QColor(Qt::black), kErrorScrim));
}

void PlayerErrorOverlay::_retranslate() {
    const Strings s = Strings::of(locale());
    _tryAgain->setText(s.t(QStringLiteral("player.tryAgain")));
    _contact->setText(s.t(QStringLiteral("player.contactProvider")));
}

// Pixmaps are fixed images, so they are made again whenever the look or the theme changes. The
// glyph falls back to the general failure sign for a look that is neither restricted nor
// connectionLimit.
void PlayerErrorOverlay::_paintIcons() {
    const qreal dpr = devicePixelRatioF();
    const char32_t glyph = _look == FailureLook::restricted        ? playerGlyph::restricted
                           : _look == FailureLook::connectionLimit ? playerGlyph::connectionLimit
                                                                   : playerGlyph::failure;
    _icon->setPixmap(iconPixmap(glyph, kPlayerStyle.errorText, kPlayerStyle.errorIcon, dpr));
    _tryAgain->setIcon(icon(playerGlyph::retry, currentPalette().toThemeData().filledButtonForeground, kButtonGlyph));
    _contact->setIcon(icon(playerGlyph::contact, currentPalette().text, kButtonGlyph));
}

ZapBanner::ZapBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerZapBanner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The programme line is left as it was, so after a change of channel setProgramme() has to be
// called as well. The size follows the text, hence adjustSize() before the repaint.
void ZapBanner::present(int number, int count, const QString& name) {
    _number = number;
    _count = count;
    _name = name;
    setAccessibleName(numberText() + countText() + QLatin1Char(' ') + name);
    adjustSize();
    update();
}

void ZapBanner::setProgramme(const QString& title) {
    if (title == _programme)
        return;
    _programme = title;
    adjustSize();
    update();
}

//  ( 12  / 240   Channel name…      )   number large bold, count small dim, name at most 280
//  (             Programme…         )   small dim, below the name, only while one is on air
QSize ZapBanner::sizeHint() const {
    const PlayerStyle& s = kPlayerStyle;
    const QFontMetrics number(appFont(26, QFont::Bold));
    const QFontMetrics count(appFont(13));
    const QFontMetrics name(appFont(15, QFont::DemiBold));
    const QFontMetrics programme(appFont(12));
    // Name and programme share one column, as wide as the longer of the two but capped. A name of
    // 150 px over a programme of 340 px gives 280, and the programme is then cut with an ellipsis
    // when painted.
    const int nameWidth = std::min(s.bannerNameWidth, std::max(name.horizontalAdvance(_name),
                                                               _programme.isEmpty() ? 0 : programme.horizontalAdvance(_programme)));
    const int width = 2 * s.bannerPaddingX + number.horizontalAdvance(numberText()) +
                      count.horizontalAdvance(countText()) + tokens::kSpace.lg + nameWidth;
    const int extra = _programme.isEmpty() ? 0 : programme.height();
    return {width, number.height() + extra + 2 * s.bannerPaddingY};
}

void ZapBanner::paintEvent(QPaintEvent*) {
    const PlayerStyle& s = kPlayerStyle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(withOpacity(QColor(Qt::black), s.bannerFill));
    // The half pixel inset puts the 1 px outline on whole pixels and keeps it from being cut off
    // at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.bannerRadius, s.bannerRadius);

    const QFont numberFont = appFont(26, QFont::Bold);
    const QFont countFont = appFont(13);
    const QFont nameFont = appFont(15, QFont::DemiBold);
    // Number, count and name have different sizes but stand on this one baseline, taken from the
    // number as the tallest font.
    const int baseline = s.bannerPaddingY + QFontMetrics(numberFont).ascent();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Laid out from the start edge; mirrored for a right-to-left interface.
    int x = s.bannerPaddingX;
    // x is the distance from the start edge in both directions and grows by the width drawn. Right
    // to left, the left edge of a text is width() - x - w: in a banner 400 wide, with x at 18 and
    // a text 30 wide, that is 352.
    const auto place = [&](const QFont& font, const QString& text, const QColor& color, int maxWidth) {
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth);
        const int w = metrics.horizontalAdvance(shown);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(rtl ? width() - x - w : x, baseline, shown);
        x += w;
    };
    place(numberFont, numberText(), onVideoText(), width());
    place(countFont, countText(), kPlayerStyle.dimText, width());
    x += tokens::kSpace.lg;
    // Kept because place() moves x past the name, while the programme has to begin under the
    // name's start.
    const int nameX = x;
    // The name gets what is left before the end padding, at most 280. The lower bound of 0 matters
    // when the banner is made narrower than its size hint.
    place(nameFont, _name, onVideoText(), std::max(0, std::min(s.bannerNameWidth, width() - x - s.bannerPaddingX)));
    if (_programme.isEmpty())
        return;
    const QFont programmeFont = appFont(12);
    const QFontMetrics metrics(programmeFont);
    const int room = std::max(0, std::min(s.bannerNameWidth, width() - nameX - s.bannerPaddingX));
    const QString shown = metrics.elidedText(_programme, Qt::ElideRight, room);
    const int w = metrics.horizontalAdvance(shown);
    painter.setFont(programmeFont);
    painter.setPen(kPlayerStyle.dimText);
    // The name's descent plus the programme's ascent sets the second line directly under the
    // first, with no gap added.
    painter.drawText(rtl ? width() - nameX - w : nameX, baseline + QFontMetrics(nameFont).descent() + metrics.ascent(),
                     shown);
}

SubtitleLayer::SubtitleLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerSubtitles"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Out-of-range input is brought into range: a scale of zero or less becomes 1, and the percentage
// is held to 0 to 100 before it is turned into an alpha, so 50 gives 127 and 150 gives 255. The
// alpha byte of argb is overwritten, so the text is always opaque.
void SubtitleLayer::setLook(double scale, quint32 argb, int backOpacityPercent) {
    _scale = scale > 0 ? scale : 1.0;
    _color = QColor::fromRgba(argb | 0xFF000000u);
    _box = QColor(0, 0, 0, std::clamp(backOpacityPercent, 0, 100) * 255 / 100);
    update();
}

void SubtitleLayer::setPrimary(const QString& text) {
    if (text == _primary)
        return;
    _primary = text;
    update();
}

void SubtitleLayer::setSecondary(const QString& text) {
    if (text == _secondary)
        return;
    _secondary = text;
    update();
}

void SubtitleLayer::setBottomInset(int pixels) {
    if (pixels == _inset)
        return;
    _inset = pixels;
    update();
}

// Truncated to whole pixels, so a scale of 1.25 gives 40. The minimum of 1 is there because QFont
// does not accept a pixel size of zero.
int SubtitleLayer::pixelSize() const { return std::max(1, int(kPlayerStyle.subtitlePixels * _scale)); }

void SubtitleLayer::paintEvent(QPaintEvent*) {
    const PlayerStyle& s = kPlayerStyle;
    QStringList lines;
    // Both texts become one list, primary first. Blank lines are dropped, which also covers an
    // empty text, since splitting it still yields one empty line.
    for (const QString& block : {_primary, _secondary}) {
        for (const QString& line : block.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        }
    }
    if (lines.isEmpty())
        return;
    QFont font;
    font.setFamilies(appFontFamilies());
    font.setPixelSize(pixelSize());
    font.setWeight(QFont::Normal);
    const QFontMetrics metrics(font);
    const int lineHeight = int(pixelSize() * s.subtitleLineHeight);
    // Room for the text alone: margins and box padding come off both sides, so a width of 1280
    // leaves 1228.
    const int available = std::max(1, width() - 2 * s.subtitleSide - 2 * s.subtitlePadX);

    // Long lines wrap inside the side margins; the block grows upwards from the bottom margin.
    QStringList wrapped;
    for (const QString& line : lines) {
        QTextLayout layout(line, font);
        layout.beginLayout();
        for (QTextLine text = layout.createLine(); text.isValid(); text = layout.createLine()) {
            // The width has to be set before the line's length is read, because it decides where
            // the line breaks.
            text.setLineWidth(available);
            // Trimming removes the space left at a break, which would otherwise push the centred
            // row off the middle.
            wrapped.append(line.mid(text.textStart(), text.textLength()).trimmed());
        }
        layout.endLayout();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    // Top of the first row, counted back from the bottom. At a height of 720 with no inset, two
    // rows of 44 start at 608. Too many rows run out at the top, not into the bottom inset.
    int y = height() - s.subtitleBottom - _inset - int(wrapped.size()) * lineHeight;
    for (const QString& line : wrapped) {
        const int w = metrics.horizontalAdvance(line);
        // Boxes are exactly one line height tall, so those of neighbouring rows meet without a gap
        // or an overlap that would look darker.
        const QRect box((width() - w) / 2 - s.subtitlePadX, y, w + 2 * s.subtitlePadX, lineHeight);
        const int baseline = y + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        if (_box.alpha() > 0) {
            painter.fillRect(box, _box);
        } else {
            // Without a box a thin dark outline keeps the text readable on bright pictures.
            QPainterPath path;
            path.addText((width() - w) / 2.0, baseline, font, line);
            // The stroke is centred on the glyph edge and the text drawn afterwards covers its
            // inner half. At 32 px the pen is 3.2 wide, so about 1.6 px shows around the letters;
            // at 20 px and below it stays at 2.
            painter.strokePath(path, QPen(QColor(0, 0, 0, 200), std::max(2.0, pixelSize() / 10.0), Qt::SolidLine,
                                          Qt::RoundCap, Qt::RoundJoin));
        }
        painter.setPen(_color);
        painter.drawText(QPoint((width() - w) / 2, baseline), line);
        y += lineHeight;
    }
}
