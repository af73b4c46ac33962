#pragma once

#include <QObject>

#include <functional>

// Announces that a language or a theme now holds for the whole interface. It speaks once per change,
// after every window has taken it, so a widget redoes its texts or colours in one place instead of
// sorting Qt's change events (which come several times, and some only to some widgets).
class Appearance : public QObject {
    Q_OBJECT
public:
    static Appearance& notifier();

signals:
    // The texts, the locale and the layout direction have changed.
    void languageChanged();
    // The palette or the interface scale has changed.
    void themeChanged();
};

// Calls `retranslate` after every change of language while `owner` lives.
void followLanguage(QObject* owner, std::function<void()> retranslate);
// Calls `restyle` after every change of theme while `owner` lives.
void followTheme(QObject* owner, std::function<void()> restyle);
