#include "widgets/dialog_host.h"

#include "theme/app_theme.h"
#include "theme/tokens.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QLineEdit>
#include <QPushButton>

DialogScrim::DialogScrim(QWidget* host, QDialog* dialog)
    : QWidget(host), _host(host), _dialog(dialog), _focusBefore(QApplication::focusWidget()),
      _wait(std::make_shared<Wait>()) {
    setObjectName(QStringLiteral("dialogScrim"));
    // The focus chain search stops at a sub-window, so Tab and Shift+Tab cycle inside the dialog.
    setWindowFlags(Qt::SubWindow);
    setGeometry(host->rect());

    if (dialog->testAttribute(Qt::WA_Resized))
        _chosenSize = dialog->size();
    // Taken before reparenting, which forgets it.
    const QPointer<QWidget> chosenFocus = dialog->focusWidget();
    dialog->setParent(this, Qt::Widget);
    dialog->setAutoFillBackground(false);
    connect(dialog, &QDialog::finished, this, &DialogScrim::_finish);
    // Deleted while shown: the scrim closes once the dialog's destruction is over.
    connect(dialog, &QObject::destroyed, this, [this]() {
        _resolve(QDialog::Rejected);
        QMetaObject::invokeMethod(this, [this]() { _finish(QDialog::Rejected); }, Qt::QueuedConnection);
    });
    host->installEventFilter(this);
    dialog->installEventFilter(this);

    raise();
    show();
    dialog->show();
    _keepDefaultButton();
    _place();
    _focusDialog(chosenFocus);
}

DialogScrim::~DialogScrim() {
    // Children go after this body: the dialog must not call back into a half-destroyed scrim.
    if (_dialog) {
        _dialog->removeEventFilter(this);
        disconnect(_dialog, nullptr, this, nullptr);
    }
    if (_host)
        _host->removeEventFilter(this);
    _resolve(QDialog::Rejected);
}

QCoro::Task<int> DialogScrim::result() {
    // The wait outlives the scrim, which may be gone when the awaiting code resumes.
    const std::shared_ptr<Wait> wait = _wait;
    const int code = co_await Awaiter{wait.get()};
    co_return code;
}

void DialogScrim::_place() {
    if (!_dialog)
        return;
    const int margin = kDialogHostStyle.margin;
    const QSize room = rect().adjusted(margin, margin, -margin, -margin).size().expandedTo(QSize(0, 0));
    QSize size = _chosenSize.isValid()
                     ? _chosenSize
                     : _dialog->sizeHint().expandedTo(_dialog->minimumSizeHint()).expandedTo(_dialog->minimumSize());
    size = size.boundedTo(_dialog->maximumSize()).boundedTo(room);
    if (!_chosenSize.isValid() && _dialog->hasHeightForWidth())
        size.setHeight(qMin(qMax(_dialog->heightForWidth(size.width()), _dialog->minimumHeight()), room.height()));
    QRect frame(QPoint(), size);
    frame.moveCenter(rect().center());
    _dialog->setGeometry(frame);
    update();
}

void DialogScrim::_keepDefaultButton() {
    // An automatic default button gives up being the default when it loses focus unless its window is the
    // dialog, which it is not here; without them Enter always presses the dialog's default button.
    for (QPushButton* button : _dialog->findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

void DialogScrim::_focusDialog(QWidget* chosen) {
    if (!_dialog)
        return;
    // A control the caller focused before showing wins, then the first field to type in (a dialog that
    // asks for text gets the keys at once), then the default button, then the first control.
    const auto usable = [this](QWidget* w) {
        return w && w != _dialog && _dialog->isAncestorOf(w) && w->isVisible() && w->isEnabled();
    };
    QWidget* target = usable(chosen) ? chosen : nullptr;
    for (QWidget* w = _dialog->nextInFocusChain(); !target && w && w != _dialog; w = w->nextInFocusChain()) {
        auto* field = qobject_cast<QLineEdit*>(w);
        if (field && !field->isReadOnly() && usable(field))
            target = field;
    }
    if (!target) {
        for (QPushButton* button : _dialog->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                target = button;
                break;
            }
        }
    }
    for (QWidget* w = _dialog->nextInFocusChain(); !target && w && w != _dialog; w = w->nextInFocusChain()) {
        if (_dialog->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            target = w;
    }
    (target ? target : _dialog.data())->setFocus(Qt::TabFocusReason);
}

void DialogScrim::_resolve(int result) {
    if (_wait->result)
        return;
    _wait->result = result;
    // Resumed from the event loop: the awaiting code never runs inside the dialog's signal or a destructor.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait = _wait]() {
            if (std::coroutine_handle<> waiter = std::exchange(wait->waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void DialogScrim::_finish(int result) {
    if (_closing)
        return;
    _closing = true;
    _resolve(result);
    hide();
    if (_focusBefore && _focusBefore->isVisible() && _focusBefore->isEnabled())
        _focusBefore->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

bool DialogScrim::eventFilter(QObject* watched, QEvent* event) {
    // The type first: a dialog being destroyed still sends events (a child removed) through here,
    // and comparing it with the pointer casts what is by then no longer a dialog.
    if (event->type() == QEvent::Resize && watched == _host) {
        setGeometry(_host->rect());
        _place();
    } else if (event->type() == QEvent::LayoutRequest && watched == _dialog) {
        _keepDefaultButton();
        _place();
    }
    return QWidget::eventFilter(watched, event);
}

void DialogScrim::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kDialogHostStyle.scrim);
    if (!_dialog || !_dialog->isVisible())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = tokens::kRadius.dialog;
    const QRectF card = QRectF(_dialog->geometry());
    // A soft shadow: a few wider, fainter rounded rectangles under the card.
    painter.setPen(Qt::NoPen);
    for (int i = kDialogHostStyle.shadowLayers; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, kDialogHostStyle.shadowAlpha));
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    painter.setBrush(currentPalette().toThemeData().dialog);
    painter.drawRoundedRect(card, radius, radius);
}

void DialogScrim::mousePressEvent(QMouseEvent* event) {
    // The scrim keeps clicks from the screens under it; it does not close the dialog (typed text stays).
    event->accept();
}

void DialogScrim::keyPressEvent(QKeyEvent* event) {
    // Keys the dialog leaves alone stop here instead of reaching the screen under the scrim.
    event->accept();
}

QCoro::Task<int> showDialogOver(QWidget* host, QDialog* dialog) {
    if (!dialog)
        co_return QDialog::Rejected;
    if (!host) {
        delete dialog;
        co_return QDialog::Rejected;
    }
    auto* scrim = new DialogScrim(host, dialog);
    co_return co_await scrim->result();
}
