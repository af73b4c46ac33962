#pragma once

#include "core/rules/section.h"
#include "widgets/focus_search_notifier.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AppState;
class Navigator;
class Settings;
class Sidebar;

// The main content after sign-in: the sidebar beside the current section's screen, with Ctrl+1…6 to
// switch sections and Ctrl+F to focus the library search. A section change builds a new screen and
// cross-fades to it. Section screens reach the shell through the navigator they are given.
class HomeView : public QWidget {
    Q_OBJECT
public:
    HomeView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent = nullptr);

    Section currentSection() const { return _current; }
    QWidget* sectionScreen() const { return _screen; }
    Sidebar* sidebar() const { return _sidebar; }
    FocusSearchNotifier* focusSearch() const { return _focusSearch; }
    // Whether the last section change faded from the old screen.
    bool lastSwitchFaded() const { return _lastSwitchFaded; }
    bool sidebarCollapsed() const { return _collapsed; }

    // The sidebar's and the dashboard's choice of a section.
    void selectSection(Section section);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The keyboard switch: nothing happens when the section is already shown.
    void _go(Section section);
    void _refresh();
    void _showSection(Section section);
    QWidget* _makeScreen(Section section);

    AppState* _state;
    Settings* _settings;
    Navigator* _navigator;
    Section _current = Section::home;
    bool _collapsed = false;
    bool _lastSwitchFaded = false;
    Sidebar* _sidebar;
    QWidget* _host;
    QWidget* _screen = nullptr;
    FocusSearchNotifier* _focusSearch;
};
