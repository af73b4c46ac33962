#pragma once

#include <QFrame>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

// Geometry of the snack bar; its colours and corner come from the style sheet (role "snackBar").
struct SnackBarStyle {
    int bottomGap = 24;
    int sideGap = 24;
    int minWidth = 344;
    int maxWidth = 672;
    int paddingH = 16;
    int paddingV = 14;
    // A message the viewer can act on stays longer than one to read.
    int actionMs = 10000;
};
inline constexpr SnackBarStyle kSnackBarStyle{};

// A short message floating at the bottom centre of `host`, above everything in it; it goes away by
// itself after a few seconds. A new message replaces the one shown.
class SnackBar : public QFrame {
    Q_OBJECT
public:
    // Shows `text` over `host`, replacing its current snack bar; returns the new one.
    static SnackBar* show(QWidget* host, const QString& text);
    // The same with a button at its end; pressing it runs `action` and closes the message.
    static SnackBar* show(QWidget* host, const QString& text, const QString& actionText, std::function<void()> action);
    // The snack bar shown over `host`, or none.
    static SnackBar* current(const QWidget* host);

    QString text() const;
    // The action's button, or none.
    QPushButton* actionButton() const { return _action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    SnackBar(QWidget* host, const QString& text, const QString& actionText, std::function<void()> action);
    void _place();

    QLabel* _label;
    QPushButton* _action = nullptr;
    QTimer _expiry;
};
