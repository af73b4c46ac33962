#pragma once

#include "player/player_view.h"

#include <QWidget>

class AppShell;
class AppState;
class QLabel;
class Settings;
class WindowManager;

// The root screen inside the program window: turns the theme, language, interface scale and
// performance overlay preferences into application-wide settings, in place, and shows the shell.
class Root : public QWidget {
    Q_OBJECT
public:
    // `playerSetup`: how player pages draw (the composition of tests and screenshots asks for software).
    Root(Settings* settings, AppState* state, WindowManager* windows, QWidget* parent = nullptr,
         PlayerSetup playerSetup = {});

    AppShell* shell() const { return _shell; }
    // The frame-time readout (shown only while the overlay preference is on).
    QWidget* perfOverlay() const { return _perf; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _applyTheme();
    void _applyPerfOverlay();

    Settings* _settings;
    AppShell* _shell;
    QWidget* _perf;
};
