#include "widgets/pin_dialog.h"

#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr int kPinLength = 4;
constexpr int kFieldWidth = 160;

QCoro::Task<std::optional<QString>> askPin(Navigator& navigator, QString title, QString confirm, QString hint) {
    auto* dialog = new PinDialog(title, confirm, hint);
    const auto answer = dialog->answer();
    QCoro::Task<int> showing = navigator.showDialog(dialog);
    const int result = co_await std::move(showing);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *answer;
}

} // namespace

PinDialog::PinDialog(const QString& title, const QString& confirmText, const QString& hint, QWidget* parent)
    : DialogFrame(title, parent), _field(new QLineEdit(this)) {
    const Strings s = Strings::of();
    _field->setObjectName(QStringLiteral("pinField"));
    _field->setAccessibleName(title);
    _field->setPlaceholderText(hint);
    _field->setEchoMode(QLineEdit::Password);
    _field->setMaxLength(kPinLength);
    _field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), _field));
    _field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                Qt::ImhNoPredictiveText);
    _field->setAlignment(Qt::AlignCenter);
    _field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    _field->setMinimumWidth(kFieldWidth);
    body()->addWidget(_field);
    addCancelButton(s.t(QStringLiteral("common.cancel")));
    addMainButton(confirmText);
    connect(this, &QDialog::accepted, this, [this]() { *_answer = _field->text(); });
    setFocusProxy(_field);
}

QCoro::Task<bool> verifyParentalPin(Navigator& navigator, Settings& settings) {
    const Strings s = Strings::of();
    QCoro::Task<std::optional<QString>> asking =
        askPin(navigator, s.t(QStringLiteral("settings.enterPin")), s.t(QStringLiteral("settings.unlock")), {});
    const std::optional<QString> typed = co_await std::move(asking);
    if (!typed)
        co_return false;
    // An absent or empty stored PIN matches only the empty text.
    if (!settings.hasParentalPin())
        co_return typed->isEmpty();
    co_return settings.checkParentalPin(*typed);
}

QCoro::Task<std::optional<QString>> askNewPin(Navigator& navigator) {
    const Strings s = Strings::of();
    QCoro::Task<std::optional<QString>> asking = askPin(navigator, s.t(QStringLiteral("settings.setParentalPin")),
                                                        s.t(QStringLiteral("common.save")),
                                                        s.t(QStringLiteral("settings.pinHint")));
    co_return co_await std::move(asking);
}
