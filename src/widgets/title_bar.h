#pragma once

#include "core/platform/window_manager.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

// One of the three window buttons: a 46 × 38 area with a centred glyph; the close button turns red.
class WinButton : public QAbstractButton {
    Q_OBJECT
public:
    WinButton(char32_t glyph, std::function<void()> action, bool closeButton, QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    char32_t glyph() const { return _glyph; }
    bool hovered() const { return _hovered; }
    bool isCloseButton() const { return _closeButton; }
    QSize sizeHint() const override;

    // Colours of the current look, shared by the painting and the tests.
    QColor backgroundColor() const;
    QColor glyphColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    char32_t _glyph;
    std::function<void()> _action;
    bool _closeButton;
    bool _hovered = false;
};

// The 38-pixel strip above every shell view: the program's mark and name as a drag area (double-click
// toggles maximisation) and the minimise, maximise/restore and close buttons. The maximised flag
// follows the window's own events, never the buttons.
class AppTitleBar : public QWidget, public WindowListener {
    Q_OBJECT
public:
    explicit AppTitleBar(WindowManager* windows, QWidget* parent = nullptr);
    ~AppTitleBar() override;

    bool maximizedFlag() const { return _maximized; }
    QWidget* dragArea() const { return _dragArea; }
    WinButton* minimizeButton() const { return _minimize; }
    WinButton* maximizeButton() const { return _maximize; }
    WinButton* closeButton() const { return _close; }

    void onWindowEvent(WindowEvent event) override;

    // Maximises a normal window and restores a maximised one.
    void toggleMaximize();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _retranslate();
    void _setMaximized(bool maximized);

    WindowManager* _windows;
    bool _maximized = false;
    bool _listening = false;
    QWidget* _dragArea;
    QLabel* _name;
    WinButton* _minimize;
    WinButton* _maximize;
    WinButton* _close;
};
