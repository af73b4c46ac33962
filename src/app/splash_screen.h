#pragma once

#include <QWidget>

// What the shell shows while start-up runs and no session exists yet: picture, name, spinner.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
};
