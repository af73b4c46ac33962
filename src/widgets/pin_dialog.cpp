/*
 * Asks for a PIN of up to four digits in a dialog and hands the outcome to a waiting coroutine.
 * Both public coroutines go through askPin, which shows the dialog and suspends until the
 * navigator reports its result. On acceptance the dialog copies its field into an answer slot that
 * askPin already holds. One caller then checks the text against the settings, the other returns it
 * unsaved.
 */
#include "widgets/pin_dialog.h"

#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "theme/appearance.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr int kPinLength = 4;
constexpr int kFieldWidth = 160;

QCoro::Task<std::optional<QString>> askPin(Navigator& navigator, QString titleKey, QString confirmKey,
                                           QString hintKey) {
    auto* dialog = new PinDialog(titleKey, confirmKey, hintKey);
    // Taken before showing, so the text can be read after the wait without touching the dialog
    // again.
    const auto answer = dialog->answer();
    QCoro::Task<int> showing = navigator.showDialog(dialog);
    const int result = co_await std::move(showing);
    // Cancelling gives nullopt, while accepting an empty field gives an empty string; callers must
    // keep the two apart.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *answer;
}

} // namespace

PinDialog::PinDialog(const QString& titleKey, const QString& confirmKey, const QString& hintKey, QWidget* parent)
    : DialogFrame(QString(), parent), _field(new QLineEdit(this)) {
    _field->setObjectName(QStringLiteral("pinField"));
    _field->setEchoMode(QLineEdit::Password);
    _field->setMaxLength(kPinLength);
    // Zero to four digits all count as acceptable input, so "" and "12" pass just as "1234" does.
    _field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), _field));
    _field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                Qt::ImhNoPredictiveText);
    _field->setAlignment(Qt::AlignCenter);
    _field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    _field->setMinimumWidth(kFieldWidth);
    body()->addWidget(_field);
    QPushButton* cancel = addCancelButton(QString());
    QPushButton* confirm = addMainButton(QString());
    connect(this, &QDialog::accepted, this, [this]() { *_answer = _field->text(); });
    setFocusProxy(_field);
    // The keys are captured by copy because this runs again after the constructor's reference
    // parameters are gone.
    const auto retranslate = [this, cancel, confirm, titleKey, confirmKey, hintKey]() {
        const Strings s = Strings::of();
        setTitle(s.t(titleKey));
        _field->setAccessibleName(s.t(titleKey));
        _field->setPlaceholderText(hintKey.isEmpty() ? QString() : s.t(hintKey));
        cancel->setText(s.t(QStringLiteral("common.cancel")));
        confirm->setText(s.t(confirmKey));
    };
    followLanguage(this, retranslate);
    retranslate();
}

// `settings` is read only after the dialog closes, so it must outlive the wait, as must
// `navigator`.
QCoro::Task<bool> verifyParentalPin(Navigator& navigator, Settings& settings) {
    QCoro::Task<std::optional<QString>> asking =
        askPin(navigator, QStringLiteral("settings.enterPin"), QStringLiteral("settings.unlock"), {});
    const std::optional<QString> typed = co_await std::move(asking);
    // Cancelling fails even when no PIN is stored.
    if (!typed)
        co_return false;
    // An absent or empty stored PIN matches only the empty text.
    if (!settings.hasParentalPin())
        co_return typed->isEmpty();
    co_return settings.checkParentalPin(*typed);
}

QCoro::Task<std::optional<QString>> askNewPin(Navigator& navigator) {
    QCoro::Task<std::optional<QString>> asking = askPin(navigator, QStringLiteral("settings.setParentalPin"),
                                                        QStringLiteral("common.save"), QStringLiteral("settings.pinHint"));
    co_return co_await std::move(asking);
}
