#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

class Navigator;
class QLabel;
class QPushButton;

// What a two-button confirmation asks.
struct ConfirmRequest {
    QString title;
    QString message;
    QString cancelText;
    QString confirmText;
    // The confirm button takes the error colour (deleting, removing, logging out of everything).
    bool destructive = false;
};

struct ConfirmDialogStyle {
    int width = 400;
    int padding = 24;
    int gapBelowTitle = 12;
    int gapAboveButtons = 24;
    int buttonGap = 8;
};
inline constexpr ConfirmDialogStyle kConfirmDialogStyle{};

// Title, message, and a cancel and a confirm button; confirm is the default button (Enter), Escape
// and cancel reject.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfirmDialog(const ConfirmRequest& request, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }
    QLabel* titleLabel() const { return _title; }
    QLabel* messageLabel() const { return _message; }

private:
    QLabel* _title;
    QLabel* _message;
    QPushButton* _cancel;
    QPushButton* _confirm;
};

// Asks in a window dialog of the navigator; true only when the viewer confirmed.
QCoro::Task<bool> askToConfirm(Navigator& navigator, ConfirmRequest request);
