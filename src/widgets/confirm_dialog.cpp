/*
 * Builds a fixed-width question dialog from a request and turns the viewer's choice into a bool
 * for a waiting coroutine. The two buttons end the dialog through accept and reject, and the
 * awaited result code is compared with Accepted.
 */
#include "widgets/confirm_dialog.h"

#include "theme/app_theme.h"
#include "widgets/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(const ConfirmRequest& request, QWidget* parent)
    : QDialog(parent), _title(new QLabel(request.title, this)), _message(new QLabel(request.message, this)),
      _cancel(new QPushButton(request.cancelText, this)), _confirm(new QPushButton(request.confirmText, this)) {
    const ConfirmDialogStyle& s = kConfirmDialogStyle;
    setObjectName(QStringLiteral("confirmDialog"));
    setAccessibleName(request.title);
    setFixedWidth(s.width);

    _title->setObjectName(QStringLiteral("confirmTitle"));
    _title->setWordWrap(true);
    setTextStyle(_title, TextStyle::titleLarge);
    _message->setObjectName(QStringLiteral("confirmMessage"));
    _message->setWordWrap(true);
    // A hidden message takes no height, but the gaps around it stay, so title and buttons are then
    // separated by the sum of both.
    _message->setVisible(!request.message.isEmpty());
    setTextStyle(_message, TextStyle::bodyMedium);

    _cancel->setObjectName(QStringLiteral("confirmCancel"));
    _cancel->setProperty("variant", QStringLiteral("text"));
    _confirm->setObjectName(QStringLiteral("confirmAccept"));
    _confirm->setProperty("variant", request.destructive ? QStringLiteral("destructive") : QStringLiteral("filled"));
    // Enter confirms unless the focus is on the cancel button, which then acts as the default
    // itself.
    _confirm->setDefault(true);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(s.padding, s.padding, s.padding, s.padding);
    column->setSpacing(0);
    column->addWidget(_title);
    column->addSpacing(s.gapBelowTitle);
    column->addWidget(_message);
    column->addSpacing(s.gapAboveButtons);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(s.buttonGap);
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);
    column->addLayout(buttons);
}

// The request is taken by value so that the coroutine owns it while suspended. Any result other
// than Accepted, such as the one Escape gives, becomes false.
QCoro::Task<bool> askToConfirm(Navigator& navigator, ConfirmRequest request) {
    const int result = co_await navigator.showDialog(new ConfirmDialog(request));
    co_return result == QDialog::Accepted;
}
