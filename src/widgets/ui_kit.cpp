/*
 * Provides the widgets for loading and message screens: pulsing placeholders, a skeleton grid made
 * of them, a spinner, and centred columns with a text. The placeholders share one phase from
 * SharedShimmerTicker and so pulse in step; they subscribe when shown and unsubscribe when hidden,
 * and the ticker's timer stops with the last subscriber. The spinner follows the same show and
 * hide rule with a timer of its own. In the skeleton, the grid sizes the tiles and each tile then
 * places its three boxes in its resize event.
 */
#include "widgets/ui_kit.h"

#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

struct LoaderStyle {
    int gap = tokens::kSpace.lg;
    TextLook message{13, QFont::Normal, TextTone::text, 0.6};
};
inline constexpr LoaderStyle kLoaderStyle{};

struct StateStyle {
    int margin = tokens::kSpace.xl;
    int gap = tokens::kSpace.lg;
    int iconSize = 44;
    double iconOpacity = 0.4;
    TextLook title{16, QFont::DemiBold};
    TextLook message{13, QFont::Normal, TextTone::text, 0.6};
};
inline constexpr StateStyle kStateStyle{};

// Share of a turn the spinner's arc covers at its shortest and longest.
constexpr double kArcMin = 0.08;
// As angles the arc goes from 28.8° to 259.2°, so it neither vanishes nor closes into a full ring.
constexpr double kArcMax = 0.72;

// A widget rather than layout spacing, because a widget can be hidden; BrandedState::setMessage()
// relies on that.
QWidget* fixedGap(int height, QWidget* parent) {
    auto* gap = new QWidget(parent);
    gap->setFixedHeight(height);
    return gap;
}

} // namespace

QColor shimmerColor(const AppPalette& palette, const ShimmerStyle& style, double phase) {
    // The opacity runs from `baseOpacity` at phase 0 to the sum of both at phase 1. It is blended
    // here into an opaque colour, so the result does not depend on what lies beneath: with a =
    // 0.1, a channel of 20 under 220 becomes 18 + 22 = 40.
    const double a = style.baseOpacity + style.pulseOpacity * phase;
    const QColor& under = palette.surface;
    const QColor& over = palette.text; // on-surface
    auto mix = [a](int u, int o) { return int(std::lround(u * (1.0 - a) + o * a)); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

void paintShimmer(QPainter& painter, const QRectF& rect, double radius, const ShimmerStyle& style,
                  double phase) {
    // Saved and restored so that the caller gets back its own pen, brush and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shimmerColor(currentPalette(), style, phase));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

// ---- clock

SharedShimmerTicker& SharedShimmerTicker::instance() {
    // Created on first use and never deleted, so a placeholder destroyed late in the program can
    // still unsubscribe from it.
    static SharedShimmerTicker* ticker = new SharedShimmerTicker();
    return *ticker;
}

SharedShimmerTicker::SharedShimmerTicker() {
    // Runs on while the timer is stopped. The phase comes from elapsed time, not from a count of
    // ticks, so late or missed ticks do not slow the pulse.
    _stopwatch.start();
    _timer.setInterval(tokens::kMotion.shimmerTickMs);
    connect(&_timer, &QTimer::timeout, this, &SharedShimmerTicker::tick);
}

double SharedShimmerTicker::phaseAt(qint64 elapsedMs) {
    const int period = tokens::kMotion.shimmerPeriodMs;
    const double t = double(elapsedMs % period) / period;
    // A triangle wave: with a period of 1000 ms, 250 gives 0.5, 500 gives the peak of 1 and 750
    // gives 0.5 again, so the pulse has no jump where the period restarts.
    return t < 0.5 ? 2.0 * t : 2.0 * (1.0 - t);
}

void SharedShimmerTicker::subscribe(const QObject* listener) {
    // Listeners are held once each, so subscribing twice still takes a single unsubscribe to undo.
    _listeners.insert(listener);
    if (!_timer.isActive())
        _timer.start();
}

void SharedShimmerTicker::unsubscribe(const QObject* listener) {
    // Removing a listener that is not there does nothing; the placeholder's destructor needs this,
    // as a hide has often removed it already.
    _listeners.remove(listener);
    if (_listeners.isEmpty())
        _timer.stop();
}

void SharedShimmerTicker::tick() {
    if (_listeners.isEmpty())
        return;
    // Stored before the signal goes out: placeholders ignore the signal's value, and read the
    // phase from the ticker when they repaint.
    _phase = phaseAt(_stopwatch.elapsed());
    emit phaseChanged(_phase);
}

// ---- placeholders

ShimmerWidget::ShimmerWidget(const ShimmerStyle& style, int radius, QWidget* parent)
    : QWidget(parent), _style(style), _radius(radius) {
    // The attribute promises Qt that painting covers every pixel. That holds only for square
    // corners; rounded ones need the parent's background drawn behind them.
    setAttribute(Qt::WA_OpaquePaintEvent, radius == 0);
    // The connection lasts as long as the widget, while subscribing only decides whether the timer
    // runs. A hidden placeholder may still get the signal, but update() has no effect on it.
    connect(&SharedShimmerTicker::instance(), &SharedShimmerTicker::phaseChanged, this,
            qOverload<>(&QWidget::update));
}

ShimmerWidget::~ShimmerWidget() {
    // Covers deletion while still shown: once this destructor has run, a hide by the base class no
    // longer reaches the hideEvent() of this class, and the timer would keep running for a dead
    // listener.
    SharedShimmerTicker::instance().unsubscribe(this);
}

void ShimmerWidget::showEvent(QShowEvent* event) {
    SharedShimmerTicker::instance().subscribe(this);
    QWidget::showEvent(event);
}

void ShimmerWidget::hideEvent(QHideEvent* event) {
    SharedShimmerTicker::instance().unsubscribe(this);
    QWidget::hideEvent(event);
}

void ShimmerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintShimmer(painter, rect(), _radius, _style, SharedShimmerTicker::instance().phase());
}

SharedShimmer::SharedShimmer(QWidget* parent) : ShimmerWidget(kPictureShimmer, 0, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ShimmerBox::ShimmerBox(std::optional<int> height, int radius, QWidget* parent)
    : ShimmerWidget(kBoxShimmer, radius, parent) {
    // A given height fixes only the height and leaves the width to the layout; without one the box
    // grows both ways.
    if (height)
        setFixedHeight(*height);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// ---- skeleton grid

SkeletonTile::SkeletonTile(QWidget* parent)
    : QWidget(parent), _picture(new ShimmerBox(std::nullopt, kSkeletonStyle.pictureRadius, this)),
      _title(new ShimmerBox(kSkeletonStyle.titleHeight, kSkeletonStyle.lineRadius, this)),
      _subtitle(new ShimmerBox(kSkeletonStyle.subtitleHeight, kSkeletonStyle.lineRadius, this)) {}

//  +------------------+
//  |     picture      |  all height left over
//  +------------------+
//        6 px
//  [======title=======]  11 px
//        4 px
//  [==subtitle==]        9 px, 60 % wide, at the left edge
void SkeletonTile::resizeEvent(QResizeEvent*) {
    const SkeletonStyle& s = kSkeletonStyle;
    const int w = width();
    // The picture takes what the text lines leave. With the sizes drawn above, a tile 230 high
    // gives 230 - 30 = 200 for the picture, the title at 206 and the subtitle at 221, ending at
    // 230. In a tile lower than 30 the picture is empty and the lines run past the bottom edge.
    const int pictureHeight =
        std::max(0, height() - s.gapBelowPicture - s.titleHeight - s.gapBelowTitle - s.subtitleHeight);
    _picture->setGeometry(0, 0, w, pictureHeight);
    const int titleTop = pictureHeight + s.gapBelowPicture;
    _title->setGeometry(0, titleTop, w, s.titleHeight);
    const int subtitleTop = titleTop + s.titleHeight + s.gapBelowTitle;
    _subtitle->setGeometry(0, subtitleTop, int(std::lround(w * s.subtitleWidthShare)), s.subtitleHeight);
}

// A maximum width of at least 1 keeps the divisor in _layoutTiles() above zero when the spacing is
// 0.
SkeletonGrid::SkeletonGrid(int maxTileWidth, int spacing, bool landscape, QWidget* parent)
    : QWidget(parent), _maxTileWidth(std::max(1, maxTileWidth)), _spacing(spacing), _landscape(landscape) {
    for (int i = 0; i < kSkeletonStyle.tileCount; ++i)
        _tiles.append(new SkeletonTile(this));
    // Tiles are placed by the layout direction, which comes with the language.
    followLanguage(this, [this]() { _layoutTiles(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SkeletonGrid::resizeEvent(QResizeEvent*) {
    _layoutTiles();
}

// Columns: as few as keep every tile within the maximum width; tiles share the row equally.
void SkeletonGrid::_layoutTiles() {
    const SkeletonStyle& s = kSkeletonStyle;
    const int available = std::max(0, width() - 2 * s.marginSide);
    // n tiles of width w with n - 1 gaps fill the row when n · (w + gap) = available + gap, and
    // rounding n up keeps w within the maximum. For 1000 available, a gap of 10 and a maximum of
    // 200, 1010 / 210 = 4.8 gives 5 columns of (1000 - 40) / 5 = 192; four would be 242.5 wide.
    const int columns =
        std::max(1, int(std::ceil(double(available + _spacing) / (_maxTileWidth + _spacing))));
    // The clamp keeps a row too narrow for its gaps from giving a negative width.
    const double tileWidth = std::max(0.0, double(available - (columns - 1) * _spacing) / columns);
    const QSize aspect = _landscape ? s.landscapeAspect : s.portraitAspect;
    const double tileHeight = tileWidth * aspect.height() / aspect.width();
    for (int i = 0; i < _tiles.size(); ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Positions stay fractional until each tile is rounded on its own, so rounding errors do
        // not add up along a row.
        const double x = s.marginSide + column * (tileWidth + _spacing);
        const double y = s.marginTop + row * (tileHeight + _spacing);
        QRect box(int(std::lround(x)), int(std::lround(y)), int(std::lround(tileWidth)),
                  int(std::lround(tileHeight)));
        // Mirrors the tile within the widget. QRect::right() is left + width - 1, hence the extra
        // 1: in a width of 1000, a tile from 20 to 119 moves to 880 and keeps its 20 px margin.
        if (layoutDirection() == Qt::RightToLeft)
            box.moveLeft(width() - box.right() - 1);
        _tiles[i]->setGeometry(box);
    }
}

// ---- spinner

CircularProgress::CircularProgress(int diameter, double strokeWidth, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _strokeWidth(strokeWidth) {
    setFixedSize(diameter, diameter);
    _frames.setInterval(tokens::kMotion.spinnerFrameMs);
    connect(&_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Started once and not reset by hiding; the timer only asks for repaints, and the angle comes
    // from this clock.
    _clock.start();
}

QSize CircularProgress::sizeHint() const {
    return {_diameter, _diameter};
}

void CircularProgress::showEvent(QShowEvent* event) {
    _frames.start();
    QWidget::showEvent(event);
}

void CircularProgress::hideEvent(QHideEvent* event) {
    _frames.stop();
    QWidget::hideEvent(event);
}

void CircularProgress::paintEvent(QPaintEvent*) {
    const int turn = tokens::kMotion.spinnerTurnMs;
    const double t = double(_clock.elapsed() % turn) / turn;
    // The arc grows and shrinks while the whole turns, as the platform's indeterminate spinner does.
    const double stretch = kArcMin + (kArcMax - kArcMin) * (0.5 - 0.5 * std::cos(2 * M_PI * t));
    // Qt measures arcs in sixteenths of a degree, so a turn is 5760. The start makes two whole
    // turns in each period and therefore meets itself without a jump when t falls back to 0.
    const int startDeg = int(360 * 16 * t * 2);
    // From 460 units at t = 0 up to 4147 at t = 0.5, then back.
    const int spanDeg = int(360 * 16 * stretch);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(currentPalette().accent, _strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const double inset = _strokeWidth / 2;
    // Positive angles run counter-clockwise in Qt, so the minus signs make the arc turn clockwise.
    // The inset of half the pen keeps the stroke inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -startDeg, -spanDeg);
}

// ---- loader and state

BrandedLoader::BrandedLoader(const QString& message, QWidget* parent)
    : QWidget(parent), _message(new QLabel(message, this)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height equally and so centre the content
    // vertically.
    column->addStretch();
    column->addWidget(new CircularProgress(36, 4.0, this), 0, Qt::AlignHCenter);
    column->addSpacing(kLoaderStyle.gap);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    // Plain text keeps QLabel from reading a message that looks like markup as rich text.
    _message->setTextFormat(Qt::PlainText);
    setTextLook(_message, kLoaderStyle.message);
    column->addWidget(_message);
    column->addStretch();
}

void BrandedLoader::setMessage(const QString& message) {
    _message->setText(message);
}

QString BrandedLoader::message() const {
    return _message->text();
}

BrandedState::BrandedState(char32_t icon, const QString& title, const QString& message, QWidget* button,
                           QWidget* parent)
    : QWidget(parent), _icon(icon), _iconLabel(new QLabel(this)), _title(new QLabel(title, this)),
      _message(new QLabel(message, this)), _messageGap(fixedGap(kStateStyle.gap, this)) {
    const StateStyle& s = kStateStyle;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(s.margin, s.margin, s.margin, s.margin);
    column->setSpacing(0);
    column->addStretch();
    _iconLabel->setAlignment(Qt::AlignCenter);
    // The pixmap has its colour baked in, so unlike a colour read while painting it must be made
    // anew on each theme change.
    _paintIcon();
    column->addWidget(_iconLabel);    followTheme(this, [this]() { _paintIcon(); });

    column->addWidget(fixedGap(s.gap, this));
    // A state may name what was searched for or what failed to load: shown as written.
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    _title->setTextFormat(Qt::PlainText);
    setTextLook(_title, s.title);
    column->addWidget(_title);
    column->addWidget(_messageGap);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setTextFormat(Qt::PlainText);
    setTextLook(_message, s.message);
    column->addWidget(_message);
    // The button is optional. Adding it to the layout makes it a child of this widget, which then
    // deletes it.
    if (button) {
        column->addWidget(fixedGap(s.gap, this));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    // The label already has this text; the call is needed to hide the label and its gap when the
    // message is empty.
    setMessage(message);
}

void BrandedState::setTitle(const QString& title) {
    _title->setText(title);
}

void BrandedState::setMessage(const QString& message) {
    _message->setText(message);
    // Label and gap are hidden together, since the layout gives hidden widgets no room; a gap left
    // visible would push the title off centre.
    _message->setVisible(!message.isEmpty());
    _messageGap->setVisible(!message.isEmpty());
}

QString BrandedState::title() const {
    return _title->text();
}

QString BrandedState::message() const {
    return _message->text();
}

void BrandedState::_paintIcon() {
    const QColor color = withOpacity(currentPalette().text, kStateStyle.iconOpacity);
    _iconLabel->setPixmap(iconPixmap(_icon, color, kStateStyle.iconSize, devicePixelRatioF()));
}
