#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class Navigator;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class IconButton;
class Strings;

// An in-window dialog: a rounded card in the surface colour with a title row, a body and a row of
// buttons at its end. Escape, the close button and Cancel reject it.
class DialogFrame : public QDialog {
    Q_OBJECT
public:
    // `glyph` 0 shows no icon before the title.
    explicit DialogFrame(const QString& title, QWidget* parent = nullptr, bool closeButton = false,
                         char32_t glyph = 0);

    QVBoxLayout* body() const { return _body; }
    // A field with its label above it, added to the body.
    QLineEdit* addField(const QString& label, const QString& objectName);
    // The label above a field of addField.
    QLabel* captionOf(const QLineEdit* field) const;
    // Runs `apply` with the texts of the language in effect, now and after every change of language.
    void followTexts(const std::function<void(const Strings&)>& apply);
    // A plain button that rejects the dialog.
    QPushButton* addCancelButton(const QString& text);
    // The filled main button; it accepts the dialog unless `accepts` is false (then connect it yourself).
    QPushButton* addMainButton(const QString& text, bool accepts = true);
    // A plain button at the start of the button row.
    QPushButton* addLeadingButton(const QString& text);
    QLabel* titleLabel() const { return _title; }
    // A new title, for a dialog that follows a change of language while it shows.
    void setTitle(const QString& title);
    // The widest and highest the dialog may grow.
    void setLimits(const QSize& maximum);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The focus proxy (the first field) takes the focus as the dialog opens.
    void showEvent(QShowEvent* event) override;

private:
    void _restyle();

    char32_t _glyph;
    QLabel* _icon = nullptr;
    QLabel* _title;
    IconButton* _close = nullptr;
    QVBoxLayout* _body;
    QHBoxLayout* _buttons;
    int _leadingCount = 0;
};

// What a two-button confirmation asks.
struct ConfirmRequest {
    QString title;
    QString message;
    QString cancelText;
    QString confirmText;
    // The confirming button takes the error colour (deleting, removing, emptying).
    bool destructive = false;
};

// A question with two answers: a cancelling and a filled confirming button, the default (Enter).
class ConfirmDialog : public DialogFrame {
    Q_OBJECT
public:
    // Cancel in the interface language.
    ConfirmDialog(const QString& title, const QString& message, const QString& confirmText,
                  QWidget* parent = nullptr);
    explicit ConfirmDialog(const ConfirmRequest& request, QWidget* parent = nullptr);
    // Texts made for a language, made again after every change of language while the dialog shows.
    using Texts = std::function<ConfirmRequest(const Strings&)>;
    explicit ConfirmDialog(Texts texts, QWidget* parent = nullptr);
    QLabel* messageLabel() const { return _message; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }

    // Shows it through the shell; true only for the confirming button.
    static QCoro::Task<bool> ask(Navigator& navigator, QString title, QString message, QString confirmText);
    static QCoro::Task<bool> ask(Navigator& navigator, ConfirmRequest request);
    static QCoro::Task<bool> ask(Navigator& navigator, Texts texts);

private:
    void _show(const ConfirmRequest& request);
    QLabel* _message;
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
};
