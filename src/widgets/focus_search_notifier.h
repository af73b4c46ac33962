#pragma once

#include <QObject>

// Counts Ctrl+F presses in the home shell; the library screen moves focus to its search field on each.
class FocusSearchNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return _value; }
    void bump() { emit valueChanged(++_value); }

signals:
    void valueChanged(int value);

private:
    int _value = 0;
};
