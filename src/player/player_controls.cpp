/*
 * Builds the control overlay drawn over the video and reports what the viewer does with it as
 * signals. State flows one way: render() takes a PlayerStatus, keeps a copy and pushes it into the
 * widgets, while button clicks and slider changes go out as signals without altering that copy.
 * While render() runs, the _rendering flag silences the time line, so that showing a position
 * never asks for a seek. The overlay's mask is rebuilt whenever a bar or the overlay changes size,
 * which leaves the space between the bars open to the layer below. render() touches nearly every
 * widget, so the constructor has to create them all before its first call.
 */
#include "player/player_controls.h"

#include "player/player_layers.h"
#include "player/player_programme.h"
#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

//  top bar    | 16 | title .................... [next] [fav] [guide|info] [close] | 16 |
//  bottom bar | 16 | 0:12 ===========o------------------------------------- 3:00 | 16 |
//             | 16 | [play] [ch-] [ch+] ● LIVE [720p]      [speed][aud][sub][fit][pip][size][full] | 16 |
struct ControlsStyle {
    int button = 40;
    int glyph = 24;
    int sidePadding = tokens::kSpace.lg;
    int topPadding = tokens::kSpace.md;
    int bottomPadding = tokens::kSpace.md;
    int gap = tokens::kSpace.xs;
    // The least height of the top bar; render() makes it taller when programme lines need the
    // room.
    int topBarHeight = 88;
    // Opacity of the black at the outer edge of a bar, from where it falls to zero towards the
    // video.
    double gradientTop = 0.78;
    double hoverOpacity = 0.16;
    int badgeRadius = tokens::kRadius.small;
    TextLook title{18, QFont::DemiBold};
    TextLook time{12.5, QFont::Medium};
    TextLook live{12.5, QFont::Bold};
    TextLook badge{11, QFont::Bold};
};
constexpr ControlsStyle kControls{};

// A bar whose dark gradient fades towards the video.
class GradientBar : public QWidget {
public:
    // With fadeDown the dark edge is at the top, as the top bar needs; without it the dark edge is
    // at the bottom.
    GradientBar(bool fadeDown, QWidget* parent) : QWidget(parent), _fadeDown(fadeDown) {}

protected:
    // A click on the bar itself is not a click on the video.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    // The gradient runs over the current height, so it stretches with the top bar when programme
    // lines are added.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        const QColor dark = withOpacity(QColor(Qt::black), kControls.gradientTop);
        gradient.setColorAt(_fadeDown ? 0.0 : 1.0, dark);
        gradient.setColorAt(_fadeDown ? 1.0 : 0.0, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
    }

private:
    bool _fadeDown;
};

// One line that keeps its whole text but paints it cut with an ellipsis at the width it is given.
class TitleLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting, so text() still returns the full title while only the drawn
    // copy is shortened. The cut is worked out at each paint and therefore follows every change of
    // width.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect box = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
        // The leading edge is resolved against the layout direction: left normally, right in a
        // right-to-left language.
        painter.drawText(box, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)), shown);
    }
};

// Makes a white label owned by the parent. The template argument lets the title use TitleLabel,
// and the object name is what style sheet selectors match.
template <typename Label = QLabel>
QLabel* textLabel(const TextLook& look, QWidget* parent, const char* name) {
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    // Titles come from the provider: shown as written, never read as markup.
    label->setTextFormat(Qt::PlainText);
    setTextLook(label, look);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

// The glyph is fixed here, but the overlay passes an empty name and lets render() supply the
// translated one.
PlayerIconButton::PlayerIconButton(char32_t glyph, const QString& name, QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph) {
    setAccessibleName(name);
    // Tab reaches the button, but a mouse click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Requests a repaint when the pointer enters or leaves; paintEvent() reads underMouse() and
    // would otherwise show a stale hover disc.
    setAttribute(Qt::WA_Hover);
    setFixedSize(kControls.button, kControls.button);
}

// render() calls this at every redraw, so an unchanged glyph returns early and costs no repaint.
void PlayerIconButton::setGlyph(char32_t glyph) {
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    update();
}

void PlayerIconButton::setHighlighted(bool on) {
    if (on == _highlighted)
        return;
    _highlighted = on;
    update();
}

QSize PlayerIconButton::sizeHint() const { return {kControls.button, kControls.button}; }

// Paints from back to front: the hover or pressed disc, the focus ring, then the glyph, so the
// glyph is never covered.
void PlayerIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(QColor(Qt::white), kControls.hoverOpacity));
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setPen(QPen(currentPalette().accent, 2));
        painter.setBrush(Qt::NoBrush);
        // For a 40 pixel button the disc is 38 wide and this ellipse 36. The 2 pixel pen straddles
        // its line, so the ring's outer edge meets the edge of the disc.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const QColor color = _highlighted ? currentPalette().accent : QColor(Qt::white);
    const int g = kControls.glyph;
    // Centres the glyph: (40 - 24) / 2 leaves 8 pixels on each side.
    const QRect box((width() - g) / 2, (height() - g) / 2, g, g);
    painter.drawPixmap(box, iconPixmap(_glyph, isEnabled() ? color : withOpacity(color, 0.38), g, devicePixelRatioF()));
}

SeekSlider::SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("playerTimeline"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

// The focus ring is painted after the slider itself so that it lies on top.
void SeekSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        paintFocusRing(painter, rect(), height() / 2.0);
    }
}

// Moves the handle under the pointer before QSlider sees the press, so the base class can begin a
// drag from there instead of taking a page step. The setValue() call emits valueChanged, which the
// overlay turns into a seek.
void SeekSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // A press on the handle itself must not change the value, or grabbing it off centre would
        // make playback jump.
        if (!handle.contains(event->position().toPoint())) {
            const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            const int span = std::max(1, groove.width() - handle.width());
            // The position is that of the handle's left edge, so half its width is taken off to
            // centre it on the pointer. With a groove 416 wide starting at 0 and a handle 16 wide,
            // the span is 400; a press at 208 gives 200, which is half the range, or 90000 in a
            // range of 180000. Positions outside the span end at the minimum or maximum.
            const int x = int(event->position().x()) - groove.x() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

PlayerControls::PlayerControls(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerControls"));
    // Without tracking, move events arrive only while a mouse button is held. The setting is not
    // inherited, so each bar turns it on as well.
    setMouseTracking(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _top = new GradientBar(true, this);
    _top->setObjectName(QStringLiteral("playerTopBar"));
    _top->setMouseTracking(true);
    _top->setFixedHeight(kControls.topBarHeight);
    auto* topRow = new QHBoxLayout(_top);
    topRow->setContentsMargins(kControls.sidePadding, kControls.topPadding, kControls.sidePadding, 0);
    topRow->setSpacing(kControls.gap);
    _title = textLabel<TitleLabel>(kControls.title, _top, "playerTitle");
    // Together with the Ignored policy below, this keeps a long title from widening the window;
    // the title takes what the buttons leave and is cut when painted.
    _title->setMinimumWidth(1);
    _title->setFixedHeight(kControls.button);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* titleColumn = new QVBoxLayout();
    titleColumn->setSpacing(0);
    titleColumn->addWidget(_title);
    _programme = new ProgrammeLines(_top);
    _programme->hide();
    titleColumn->addWidget(_programme);
    titleColumn->addStretch(1);
    topRow->addLayout(titleColumn, 1);
    _nextEpisode = _button(playerGlyph::nextEpisode, topRow, &PlayerControls::nextEpisode);
    _favorite = _button(playerGlyph::favoriteBorder, topRow, &PlayerControls::favorite);
    _guide = _button(playerGlyph::guide, topRow, &PlayerControls::guide);
    _info = _button(playerGlyph::info, topRow, &PlayerControls::info);
    _close = _button(playerGlyph::close, topRow, &PlayerControls::close);
    // The bar can grow when programme lines appear; top alignment keeps the buttons level with the
    // title.
    for (QWidget* w : {static_cast<QWidget*>(_nextEpisode), static_cast<QWidget*>(_favorite),
                       static_cast<QWidget*>(_guide), static_cast<QWidget*>(_info), static_cast<QWidget*>(_close)})
        topRow->setAlignment(w, Qt::AlignTop);
    column->addWidget(_top);
    column->addStretch(1);

    _bottom = new GradientBar(false, this);
    _bottom->setObjectName(QStringLiteral("playerBottomBar"));
    _bottom->setMouseTracking(true);
    auto* bottomColumn = new QVBoxLayout(_bottom);
    bottomColumn->setContentsMargins(kControls.sidePadding, tokens::kSpace.xl, kControls.sidePadding,
                                     kControls.bottomPadding);
    bottomColumn->setSpacing(tokens::kSpace.xs);

    // The time line and both times share one widget so that render() can hide the whole row for a
    // live channel.
    _timeRow = new QWidget(_bottom);
    auto* timeRow = new QHBoxLayout(_timeRow);
    timeRow->setContentsMargins(tokens::kSpace.sm, 0, tokens::kSpace.sm, 0);
    timeRow->setSpacing(tokens::kSpace.gap);
    _positionText = textLabel(kControls.time, _timeRow, "playerPosition");
    _timeline = new SeekSlider(_timeRow);
    _durationText = textLabel(kControls.time, _timeRow, "playerDuration");
    timeRow->addWidget(_positionText);
    timeRow->addWidget(_timeline, 1);
    timeRow->addWidget(_durationText);
    bottomColumn->addWidget(_timeRow);
    // The slider counts in milliseconds and the signal in seconds, so 95500 goes out as 95.5.
    // Changes made by render() are held back, otherwise each position update would seek to itself.
    connect(_timeline, &QSlider::valueChanged, this, [this](int ms) {
        if (!_rendering)
            emit seek(ms / 1000.0);
    });

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(kControls.gap);
    _play = _button(playerGlyph::pause, buttons, &PlayerControls::playPause);
    _previous = _button(playerGlyph::channelUp, buttons, &PlayerControls::previousChannel);
    _nextChannel = _button(playerGlyph::channelDown, buttons, &PlayerControls::nextChannel);
    _liveMark = textLabel(kControls.live, _bottom, "playerLive");
    // Overrides the white that textLabel() has just set.
    QPalette livePalette = _liveMark->palette();
    livePalette.setColor(QPalette::WindowText, kPlayerStyle.liveRed);
    _liveMark->setPalette(livePalette);
    buttons->addSpacing(tokens::kSpace.xs);
    buttons->addWidget(_liveMark);
    _quality = textLabel(kControls.badge, _bottom, "playerQuality");
    _quality->setContentsMargins(tokens::kSpace.sm, tokens::kSpace.xxs, tokens::kSpace.sm, tokens::kSpace.xxs);
    // The selector has to match the object name given to textLabel() above; if one changes, so
    // must the other.
    _quality->setStyleSheet(QStringLiteral("QLabel#playerQuality { color: white; border: 1px solid rgba(255,255,255,150);"
                                           " border-radius: %1px; }")
                                .arg(kControls.badgeRadius));
    buttons->addSpacing(tokens::kSpace.xs);
    buttons->addWidget(_quality);
    buttons->addStretch(1);
    _speed = _button(playerGlyph::speed, buttons, &PlayerControls::speed);
    _audio = _button(playerGlyph::audio, buttons, &PlayerControls::audio);
    _subtitles = _button(playerGlyph::subtitles, buttons, &PlayerControls::subtitles);
    _fit = _button(playerGlyph::fit, buttons, &PlayerControls::fit);
    _pip = _button(playerGlyph::pipOn, buttons, &PlayerControls::pip);
    _pipSize = _button(playerGlyph::pipSize, buttons, &PlayerControls::pipSize);
    _fullscreen = _button(playerGlyph::fullscreen, buttons, &PlayerControls::fullscreen);
    bottomColumn->addLayout(buttons);
    column->addWidget(_bottom);
    // A layout pass can resize or move a bar while the overlay keeps its size, so resizeEvent()
    // alone would miss it and leave the mask out of date.
    _top->installEventFilter(this);
    _bottom->installEventFilter(this);
    // A language change repeats the last status, which renews every translated text and name.
    followLanguage(this, [this]() { render(_status); });
    render(_status);
}

PlayerIconButton* PlayerControls::_button(char32_t glyph, QHBoxLayout* row, void (PlayerControls::*signal)()) {
    // The top row already belongs to a widget and supplies it as parent. The lower row is not yet
    // part of a layout when its buttons are made, so its parentWidget() is null and the bottom bar
    // is used.
    auto* button = new PlayerIconButton(glyph, QString(), row->parentWidget() ? row->parentWidget() : _bottom);
    connect(button, &QAbstractButton::clicked, this, signal);
    row->addWidget(button);
    return button;
}

// The accessible name is set in either case; without a tip, the tool tip is cleared.
void PlayerControls::_name(QAbstractButton* button, const QString& text, bool tip) {
    button->setAccessibleName(text);
    button->setToolTip(tip ? text : QString());
}

// Brings the widgets in line with the status. It may be called at any time with the same values.
void PlayerControls::render(const PlayerStatus& s) {
    // On a language change s refers to _status itself, so this is then a harmless self-assignment.
    _status = s;
    // Held until the end of the method: setRange() and setValue() below can both emit
    // valueChanged. An early return in between would leave the time line unable to seek.
    _rendering = true;
    const Strings strings = Strings::of();
    const auto t = [&strings](const char* key) { return strings.t(QString::fromLatin1(key)); };
    _name(_nextEpisode, t("player.nextEpisode"));
    _name(_guide, t("player.guideCatchup"));
    _name(_info, t("player.info"));
    // Close and full screen are plain enough without a tip.
    _name(_close, t("player.close"), false);
    _timeline->setAccessibleName(t("player.position"));
    _name(_previous, t("player.previousChannel"));
    _name(_nextChannel, t("player.nextChannel"));
    _liveMark->setText(t("player.live"));
    _name(_speed, t("player.speed"));
    _name(_audio, t("player.audioTrack"));
    _name(_subtitles, t("player.subtitles"));
    _name(_pip, t("player.pip"));
    if (_title->text() != s.title) {
        _title->setText(s.title);
        _title->setAccessibleName(s.title);
    }

    _nextEpisode->setVisible(s.hasNext);
    _name(_favorite, t(s.fav ? "player.removeFavorite" : "player.addFavorite"));
    _favorite->setGlyph(s.fav ? playerGlyph::favorite : playerGlyph::favoriteBorder);
    _favorite->setHighlighted(s.fav);
    _programme->render(s.live ? s.epgNow : std::nullopt, s.epgProgress, s.epgNext);
    // The bar grows to hold the programme lines below the title.
    const int programme = !_programme->isHidden() ? _programme->sizeHint().height() + kControls.topPadding : 0;
    _top->setFixedHeight(std::max(kControls.topBarHeight, kControls.topPadding + kControls.button + programme));
    _guide->setVisible(s.live);
    _info->setVisible(!s.live);

    _timeRow->setVisible(!s.live);
    if (!s.live) {
        // Clamped before the cast because a double outside the int range has no defined
        // conversion. The upper limit is the largest 32-bit int, about 24.8 days in milliseconds.
        const int durationMs = int(std::clamp(s.duration * 1000.0, 0.0, 2147483647.0));
        const int positionMs = int(std::clamp(s.position * 1000.0, 0.0, 2147483647.0));
        // An unknown duration of 0 still gives the range 0 to 1, with the handle resting at 0.
        _timeline->setRange(0, std::max(1, durationMs));
        // While the viewer holds the handle, playback must not pull it away. Otherwise 12.5
        // seconds becomes 12500, and a position of 181 seconds in a 180 second film stops at
        // 180000.
        if (!_timeline->isSliderDown())
            _timeline->setValue(durationMs > 0 ? std::min(positionMs, durationMs) : 0);
        // Arrow and page keys both move by ten seconds, and pass through valueChanged like a drag.
        _timeline->setPageStep(10000);
        _timeline->setSingleStep(10000);
        _positionText->setText(player::fmt(s.position));
        _durationText->setText(player::fmt(s.duration));
    }

    _play->setGlyph(s.playing ? playerGlyph::pause : playerGlyph::play);
    _name(_play, t(s.playing ? "player.pause" : "player.play"));
    _previous->setVisible(s.canZap);
    _nextChannel->setVisible(s.canZap);
    _liveMark->setVisible(s.live && !s.compact);
    const QString quality = player::qualityLabel(s.videoHeight);
    _quality->setText(quality);
    // The badge needs a non-empty label as well as a window that is not compact.
    _quality->setVisible(!quality.isEmpty() && !s.compact);

    _speed->setVisible(!s.live && !s.compact);
    _audio->setVisible(!s.compact);
    _subtitles->setVisible(!s.compact);
    _fit->setVisible(!s.compact);
    _speed->setHighlighted(s.speed != 1.0);
    _name(_fit, strings.f(QStringLiteral("player.aspect"), player::fitLabel(s.fit, strings)));
    _pip->setGlyph(s.pip ? playerGlyph::pipOff : playerGlyph::pipOn);
    _pip->setHighlighted(s.pip);
    // Depends on picture-in-picture alone, so the size button stays available in a compact window.
    _pipSize->setVisible(s.pip);
    _name(_pipSize, strings.f(QStringLiteral("player.pipSize"), t(player::pipSize(s.pipSize).nameKey)));
    _fullscreen->setGlyph(s.fullscreen ? playerGlyph::fullscreenExit : playerGlyph::fullscreen);
    _name(_fullscreen, t(s.fullscreen ? "player.exitFullscreen" : "player.fullscreen"), false);
    _rendering = false;
}

// Gives 0 while the overlay is hidden too, since isVisible() takes the parents into account. The
// size hint reflects the rows currently shown, even before the layout has applied them.
int PlayerControls::bottomBarHeight() const { return _bottom->isVisible() ? _bottom->sizeHint().height() : 0; }

// Only observes the bars: the event is passed on, so they still handle it themselves.
bool PlayerControls::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == _top || watched == _bottom) && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        _updateMask();
    return QWidget::eventFilter(watched, event);
}

void PlayerControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _updateMask();
}

// Both rectangles are in the overlay's own coordinates. Outside their union the widget neither
// paints nor receives the mouse.
void PlayerControls::_updateMask() { setMask(QRegion(_top->geometry()) + QRegion(_bottom->geometry())); }
