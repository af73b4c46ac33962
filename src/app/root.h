#pragma once

#include <QWidget>

class AppState;
class Settings;
class WindowManager;

// The root screen inside the program window: a draggable top strip and the current content.
class _Root : public QWidget {
    Q_OBJECT
public:
    _Root(Settings* settings, AppState* state, WindowManager* windows, QWidget* parent = nullptr);

    // Replaces the content below the top strip (the previous content is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

private:
    Settings* _settings;
    AppState* _state;
    WindowManager* _windows;
    QWidget* _content = nullptr;
};
