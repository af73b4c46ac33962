/*
 * Shows a short message at the bottom of a host widget, one at a time, and removes it after a
 * delay or when its action is clicked. Showing a message first retires the one found on the host
 * by object name, then builds a new bar as the host's child. The bar positions itself and does so
 * again when the host is resized or its own layout changes.
 */
#include "widgets/snack_bar.h"

#include "theme/app_theme.h"
#include "theme/tokens.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr char kSnackName[] = "snackBar";
}

SnackBar* SnackBar::show(QWidget* host, const QString& text) { return show(host, text, QString(), {}); }

// The host must not be null, as the constructor installs an event filter on it. The old bar is
// deleted later, not at once, so this may be called while one of its handlers still runs.
SnackBar* SnackBar::show(QWidget* host, const QString& text, const QString& actionText,
                         std::function<void()> action) {
    if (SnackBar* shown = current(host)) {
        shown->hide();
        shown->deleteLater();
        // Not found again before the deferred delete runs.
        shown->setObjectName(QString());
    }
    return new SnackBar(host, text, actionText, std::move(action));
}

// Looks at direct children only, so a bar inside a nested widget is not taken for this host's.
SnackBar* SnackBar::current(const QWidget* host) {
    return host ? host->findChild<SnackBar*>(QLatin1String(kSnackName), Qt::FindDirectChildrenOnly) : nullptr;
}

SnackBar::SnackBar(QWidget* host, const QString& text, const QString& actionText, std::function<void()> action)
    : QFrame(host), _label(new QLabel(text, this)) {
    setObjectName(QLatin1String(kSnackName));
    setProperty("role", QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    // A message only: clicks go to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !action);
    setAccessibleName(text);
    _label->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    const SnackBarStyle& s = kSnackBarStyle;
    row->setContentsMargins(s.paddingH, s.paddingV, s.paddingH, s.paddingV);
    _label->setWordWrap(true);
    setTextStyle(_label, TextStyle::bodyMedium);
    row->addWidget(_label, 1);
    if (action) {
        _action = new QPushButton(actionText, this);
        _action->setObjectName(QStringLiteral("snackAction"));
        _action->setProperty("variant", QStringLiteral("text"));
        _action->setAccessibleName(actionText);
        _action->setCursor(Qt::PointingHandCursor);
        row->addWidget(_action, 0, Qt::AlignVCenter);
        // The bar is retired and its name cleared before the action runs, so an action that shows
        // another message does not find this one. The deferred delete keeps the bar and the
        // captured action alive during the call.
        connect(_action, &QPushButton::clicked, this, [this, action = std::move(action)]() {
            hide();
            deleteLater();
            setObjectName(QString());
            action();
        });
    }

    _expiry.setSingleShot(true);
    _expiry.setInterval(_action ? s.actionMs : tokens::kMotion.snackBarMs);
    connect(&_expiry, &QTimer::timeout, this, [this]() {
        hide();
        deleteLater();
    });
    host->installEventFilter(this);
    // Placed before it is shown, so it does not appear elsewhere first.
    _place();
    raise();
    // Qualified because the static show functions of this class hide the one inherited from
    // QWidget.
    QFrame::show();
    _expiry.start();
    QAccessibleEvent shown(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

QString SnackBar::text() const {
    return _label->text();
}

void SnackBar::_place() {
    QWidget* host = parentWidget();
    if (!host)
        return;
    const SnackBarStyle& s = kSnackBarStyle;
    const int room = qMax(0, host->width() - 2 * s.sideGap);
    const int natural = _label->sizeHint().width() + 2 * s.paddingH +
                        (_action ? _action->sizeHint().width() + layout()->spacing() : 0);
    // The host's room wins over the minimum width. With limits of 200 and 500, a natural width of
    // 650 becomes 500, and in a room of 150 the bar is 150 wide.
    const int width = qMin(room, qBound(s.minWidth, natural, s.maxWidth));
    // Wrapped text needs a height that fits the chosen width; the size hint serves when the layout
    // gives none.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - s.bottomGap - height, width, height);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    // Only observes the host: the event goes on to the base class and is not consumed here.
    return QFrame::eventFilter(watched, event);
}

bool SnackBar::event(QEvent* event) {
    // A new text size (interface scale) changes the height the message needs.
    if (event->type() == QEvent::LayoutRequest)
        _place();
    return QFrame::event(event);
}
