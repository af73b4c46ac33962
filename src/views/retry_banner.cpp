/*
 * Draws a tinted strip with a warning icon, a message and a retry button, and runs the coroutine
 * it was given when the button is clicked. A click starts _run(), which keeps _busy set until that
 * coroutine ends, so one retry runs at a time and a spinner stands in for the icon meanwhile.
 * Texts and icons are set again when the language or theme changes.
 */
#include "core/i18n/strings.h"
#include "core/platform/async.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "views/library_view.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

struct BannerStyle {
    int radius = tokens::kRadius.field;
    QMargins padding{14, 8, 8, 8};
    int gap = tokens::kSpace.gap;
    int iconSize = 20;
    int buttonIconSize = 16;
    int spinnerSize = 16;
    double spinnerStroke = 2.0;
    double tintOpacity = 0.40;
    TextLook message{13.5, QFont::Medium};
};
constexpr BannerStyle kBanner{};

QColor errorColor() {
    return currentPalette().toThemeData().scheme.error;
}

} // namespace

RetryBanner::RetryBanner(std::function<QCoro::Task<void>()> retry, QWidget* parent)
    : QFrame(parent), _retry(std::move(retry)), _icon(new QLabel(this)), _message(new QLabel(this)),
      _button(new QPushButton(this)),
      _spinner(new CircularProgress(kBanner.spinnerSize, kBanner.spinnerStroke, this)) {
    setObjectName(QStringLiteral("libraryRetryBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kBanner.padding);
    row->setSpacing(kBanner.gap);
    _icon->setFixedSize(kBanner.iconSize, kBanner.iconSize);
    row->addWidget(_icon);
    _message->setObjectName(QStringLiteral("libraryRetryMessage"));
    _message->setWordWrap(true);
    setTextLook(_message, kBanner.message);
    row->addWidget(_message, 1);
    _button->setProperty("variant", QStringLiteral("text"));
    _button->setObjectName(QStringLiteral("libraryRetryBannerButton"));
    row->addWidget(_button);
    // The spinner is not in the row layout; _setBusy() puts it over the icon by hand.
    _spinner->hide();
    connect(_button, &QPushButton::clicked, this, [this]() { runDetached(_run()); });
    followTheme(this, [this]() { _restyle(); });
    followLanguage(this, [this]() { _button->setText(Strings::of().t(QStringLiteral("common.retry"))); });
    _button->setText(Strings::of().t(QStringLiteral("common.retry")));
    _restyle();
}

void RetryBanner::setMessage(const QString& message) {
    _message->setText(message);
}

QString RetryBanner::message() const {
    return _message->text();
}

QCoro::Task<void> RetryBanner::_run() {
    // The second test matters because calling an empty std::function throws.
    if (_busy || !_retry)
        co_return;
    // The banner may be deleted while the retry runs, for instance when a successful one removes
    // it; _busy must not be touched then.
    QPointer<RetryBanner> self(this);
    _setBusy(true);
    try {
        co_await _retry();
    } catch (...) {
        // The application state reports the outcome; the banner only stops spinning.
    }
    if (self)
        _setBusy(false);
}

// Switches flag, button, spinner and icon together, so they can't disagree. An icon at x 14, 20
// wide, has its centre at 23; less half the spinner's 16 that puts the spinner at 15.
void RetryBanner::_setBusy(bool busy) {
    _busy = busy;
    _button->setEnabled(!busy);
    _spinner->setVisible(busy);
    _icon->setVisible(!busy);
    if (busy)
        _spinner->move(_icon->geometry().center() - QPoint(kBanner.spinnerSize / 2, kBanner.spinnerSize / 2));
}

void RetryBanner::_restyle() {
    const AppPalette& palette = currentPalette();
    // The device pixel ratio is passed so the icon stays sharp on scaled screens.
    _icon->setPixmap(iconPixmap(glyph::warning, errorColor(), kBanner.iconSize, devicePixelRatioF()));
    _button->setIcon(icon(glyph::refresh, palette.accent, kBanner.buttonIconSize));
}

void RetryBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = withOpacity(errorColor(), kBanner.tintOpacity);
    painter.setPen(QPen(tint, 1));
    painter.setBrush(tint);
    // The half-pixel inset keeps the 1 px border inside the widget and centred on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBanner.radius, kBanner.radius);
}
