#pragma once

#include "widgets/dialog_frame.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Navigator;
class Settings;

// One four-digit PIN field (hidden, digits only, focused at once) with Cancel and a filled button.
class PinDialog : public DialogFrame {
    Q_OBJECT
public:
    // Its texts by their string-table keys, so they follow a change of language while it shows; an
    // empty `hintKey` shows no hint.
    PinDialog(const QString& titleKey, const QString& confirmKey, const QString& hintKey = {},
              QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    // What was typed when the dialog was accepted; outlives the dialog, which the shell deletes.
    std::shared_ptr<std::optional<QString>> answer() const { return _answer; }

private:
    QLineEdit* _field;
    std::shared_ptr<std::optional<QString>> _answer = std::make_shared<std::optional<QString>>();
};

// The PIN check before anything locked opens: true only when "Unlock" is pressed with a PIN that
// matches the stored one (hashed rule; a legacy four-digit value is rehashed on a match).
QCoro::Task<bool> verifyParentalPin(Navigator& navigator, Settings& settings);
// Asks for a new PIN; nothing when cancelled, otherwise the text as typed (not yet checked).
QCoro::Task<std::optional<QString>> askNewPin(Navigator& navigator);
