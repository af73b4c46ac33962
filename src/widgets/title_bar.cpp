/*
 * Builds the window's own title strip: a drag area with the mark and name, followed by three
 * buttons, with window commands going out through WindowManager. The maximised state comes back
 * through onWindowEvent(), plus one deferred query after the first show, and _setMaximized()
 * passes it on to the button's glyph, tooltip and accessible name. The bar registers as a listener
 * when first shown and unregisters in its destructor, so the window manager must outlive it.
 */
#include "widgets/title_bar.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

struct TitleBarStyle {
    int height = 38;
    int leadingGap = 12;
    int markSize = 15;
    int markGap = tokens::kSpace.md;
    TextLook name{12.5, QFont::Normal, TextTone::text, 0.8};
    // As tall as the bar, so the hover colour fills the strip from top to bottom.
    QSize button{46, 38};
    int buttonGlyph = 15;
    double glyphOpacity = 0.8;
    double hoverOpacity = 0.12;
    QColor closeHover = rgbHex(0xE81123);
};
constexpr TitleBarStyle kStyle{};

// The program's mark in the accent colour of the current theme.
class MarkGlyph : public QWidget {
public:
    explicit MarkGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(kStyle.markSize, kStyle.markSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, iconPixmap(glyph::appMark, currentPalette().accent, kStyle.markSize,
                                            devicePixelRatioF()));
    }
};

// The free part of the bar: a press-and-move hands the drag to the system; a double-click toggles
// maximisation.
class DragArea : public QWidget {
public:
    DragArea(WindowManager* windows, AppTitleBar* bar, QWidget* parent)
        : QWidget(parent), _windows(windows), _bar(bar) {
        setObjectName(QStringLiteral("titleDragArea"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Only a left press arms the drag; a press of another button disarms it.
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Disarming before the call lets one press start at most one drag. The check of the held
        // buttons covers a release that never reached this widget and left `_pressed` set.
        if (_pressed && (event->buttons() & Qt::LeftButton)) {
            _pressed = false;
            _windows->startDragging();
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        _pressed = false;
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Qt delivers the second press of a double-click here instead of to mousePressEvent, so
        // that press does not arm a drag.
        _pressed = false;
        if (event->button() == Qt::LeftButton)
            _bar->toggleMaximize();
        event->accept();
    }

private:
    WindowManager* _windows;
    AppTitleBar* _bar;
    bool _pressed = false;
};

} // namespace

WinButton::WinButton(char32_t glyph, std::function<void()> action, bool closeButton, QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph), _action(std::move(action)), _closeButton(closeButton) {
    setFixedSize(kStyle.button);
    // Reached by Tab, never taken by a click (a click must not pull the focus out of the screen).
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // An empty action is skipped, since calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [this]() {
        if (_action)
            _action();
    });
}

void WinButton::setGlyph(char32_t glyph) {
    if (_glyph == glyph)
        return;
    _glyph = glyph;
    update();
}

QSize WinButton::sizeHint() const {
    return kStyle.button;
}

QColor WinButton::backgroundColor() const {
    // Filling with a transparent colour changes nothing, so the bar's background shows through a
    // button at rest.
    if (!_hovered)
        return Qt::transparent;
    return _closeButton ? kStyle.closeHover : withOpacity(currentPalette().text, kStyle.hoverOpacity);
}

QColor WinButton::glyphColor() const {
    // Only the close button changes its glyph on hover, to stand out on the red; the others change
    // just the background.
    if (_hovered && _closeButton)
        return Qt::white;
    return withOpacity(currentPalette().text, kStyle.glyphOpacity);
}

void WinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    const QPixmap glyphPicture = iconPixmap(_glyph, glyphColor(), kStyle.buttonGlyph, devicePixelRatioF());
    const QSize glyphSize(kStyle.buttonGlyph, kStyle.buttonGlyph);
    // Integer division centres the glyph to whole pixels: in 46 × 38 it starts at (46 - 15) / 2 =
    // 15 and (38 - 15) / 2 = 11.
    painter.drawPixmap(QRect(QPoint((width() - glyphSize.width()) / 2, (height() - glyphSize.height()) / 2),
                             glyphSize),
                       glyphPicture);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), tokens::kRadius.field / 2.0);
}

void WinButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WinButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

AppTitleBar::AppTitleBar(WindowManager* windows, QWidget* parent) : QWidget(parent), _windows(windows) {
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(kStyle.height);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The drag area keeps a plain pointer to the bar for toggleMaximize(); it is also the bar's
    // child, so it does not outlive it.
    _dragArea = new DragArea(windows, this, this);
    auto* dragRow = new QHBoxLayout(_dragArea);
    // The same gap at both ends: layout margins do not follow a right-to-left language.
    dragRow->setContentsMargins(kStyle.leadingGap, 0, kStyle.leadingGap, 0);
    dragRow->setSpacing(kStyle.markGap);
    dragRow->addWidget(new MarkGlyph(_dragArea));
    _name = new QLabel(QStringLiteral("Kestrova Player"), _dragArea);
    _name->setObjectName(QStringLiteral("windowTitle"));
    // Presses on the name belong to the drag area.
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextLook(_name, kStyle.name);
    dragRow->addWidget(_name);
    dragRow->addStretch(1);
    // The stretch gives the drag area all the width that the three fixed-size buttons leave.
    row->addWidget(_dragArea, 1);

    _minimize = new WinButton(glyph::minimize, [this]() { _windows->minimize(); }, false, this);
    _minimize->setObjectName(QStringLiteral("titleMinimize"));
    _maximize = new WinButton(glyph::maximize, [this]() { toggleMaximize(); }, false, this);
    _maximize->setObjectName(QStringLiteral("titleMaximize"));
    _close = new WinButton(glyph::close, [this]() { _windows->close(); }, true, this);
    _close->setObjectName(QStringLiteral("titleClose"));
    row->addWidget(_minimize);
    row->addWidget(_maximize);
    row->addWidget(_close);
    // An update of the bar also repaints the children lying in it, and the mark and buttons read
    // the palette as they paint, so no colours need to be passed down.
    followTheme(this, [this]() { update(); });
    followLanguage(this, [this]() { _retranslate(); });
    // Must come after the three buttons are created, because it writes to all of them.
    _retranslate();
}

void AppTitleBar::_retranslate() {
    const Strings s = Strings::of();
    const auto name = [](QWidget* button, const QString& text) {
        button->setToolTip(text);
        button->setAccessibleName(text);
    };
    name(_minimize, s.t(QStringLiteral("common.minimize")));
    // The text names what a press will do, so a maximised window offers "restore".
    name(_maximize, s.t(_maximized ? QStringLiteral("common.restore") : QStringLiteral("common.maximize")));
    name(_close, s.t(QStringLiteral("common.close")));
}

AppTitleBar::~AppTitleBar() {
    // A bar that was never shown has not registered and has nothing to remove.
    if (_listening)
        _windows->removeListener(this);
}

void AppTitleBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after each hide; only the first one registers and queries.
    if (_listening)
        return;
    _listening = true;
    _windows->addListener(this);
    // The first answer arrives after this frame; the bar may be gone by then.
    QPointer<AppTitleBar> self(this);
    // Events report changes only, so a window that was maximised before the bar began to listen
    // would go unnoticed without this one query.
    QTimer::singleShot(0, this, [self]() {
        if (self)
            self->_setMaximized(self->_windows->isMaximized());
    });
}

void AppTitleBar::onWindowEvent(WindowEvent event) {
    if (event == WindowEvent::Maximize)
        _setMaximized(true);
    else if (event == WindowEvent::Unmaximize)
        _setMaximized(false);
}

void AppTitleBar::toggleMaximize() {
    // Asks the window itself rather than `_maximized`, which changes only once the resulting event
    // has come back.
    if (_windows->isMaximized())
        _windows->unmaximize();
    else
        _windows->maximize();
}

void AppTitleBar::_setMaximized(bool maximized) {
    // Set before _retranslate(), which picks the button's text by this flag.
    _maximized = maximized;
    _maximize->setGlyph(maximized ? glyph::restore : glyph::maximize);
    _retranslate();
}
