#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>

class QDialog;

// Geometry and colours of in-window dialogs.
struct DialogHostStyle {
    QColor scrim{0, 0, 0, 138};
    int margin = 24; // least room between the dialog and the window's edges
    int shadowLayers = 4;
    int shadowAlpha = 18;
};
inline constexpr DialogHostStyle kDialogHostStyle{};

// One dialog shown inside the window: a scrim over `host` that keeps the dialog (a child widget, not a
// window of its own) centred as the host resizes and paints the dialog's rounded card. Keyboard focus
// moves into the dialog, stays there while Tab cycles, and goes back to where it was after it closes.
// Escape rejects, Enter presses the default button (QDialog's own keys). Once the dialog finishes, the
// scrim and the dialog delete themselves.
class DialogScrim : public QWidget {
    Q_OBJECT
public:
    DialogScrim(QWidget* host, QDialog* dialog);
    ~DialogScrim() override;

    QDialog* dialog() const { return _dialog; }

    // Resolves with the dialog's result code, on the event loop after the dialog closed; Rejected when the
    // dialog or the host goes away first.
    QCoro::Task<int> result();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Wait {
        std::optional<int> result;
        std::coroutine_handle<> waiter;
    };
    // Holds a plain pointer: the awaiting coroutine keeps the wait alive, and a temporary with a
    // non-trivial destructor inside co_await is one GCC 12 may destroy twice.
    struct Awaiter {
        Wait* wait;
        bool await_ready() const noexcept { return wait->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
        int await_resume() const noexcept { return *wait->result; }
    };

    void _place();
    void _keepDefaultButton();
    void _focusDialog(QWidget* chosen);
    void _resolve(int result);
    void _finish(int result);

    QPointer<QWidget> _host;
    QPointer<QDialog> _dialog;
    QPointer<QWidget> _focusBefore;
    // The size the caller gave the dialog before showing it; empty: its size hint.
    QSize _chosenSize;
    bool _closing = false;
    std::shared_ptr<Wait> _wait;
};

// Shows `dialog` in the window of `host` (see DialogScrim) and resolves with its result code
// (QDialog::Accepted / Rejected or the value given to done()). The dialog is deleted after it closes.
// Without a host the dialog is deleted at once and the result is Rejected.
QCoro::Task<int> showDialogOver(QWidget* host, QDialog* dialog);
