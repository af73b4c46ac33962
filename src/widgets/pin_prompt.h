#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The parental PIN prompt: "Enter PIN", one hidden field of at most four characters that has the focus
// at once, Cancel and Unlock. Unlock closes it accepted exactly when the typed text (untrimmed) passes
// the check, rejected otherwise; Cancel and Escape reject it.
class PinPrompt : public QDialog {
    Q_OBJECT
public:
    explicit PinPrompt(std::function<bool(const QString& typed)> check, QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QPushButton* unlockButton() const { return _unlock; }
    QPushButton* cancelButton() const { return _cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _retranslate();

    std::function<bool(const QString&)> _check;
    QLabel* _title;
    QLineEdit* _field;
    QPushButton* _cancel;
    QPushButton* _unlock;
};
