#pragma once

#include <QWidget>

// What the shell shows while start-up runs and no session exists yet: picture, name, spinner.
class _SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit _SplashScreen(QWidget* parent = nullptr);
};
