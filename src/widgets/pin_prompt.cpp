/*
 * Takes a typed PIN, hands it to the callback given at construction and turns the answer into the
 * dialog's result code. The constructor builds and wires the widgets without texts.
 * `_retranslate()` supplies those, at the end of construction and again through
 * `followLanguage()`. The frame is painted by hand from the current palette.
 */
#include "widgets/pin_prompt.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct PromptStyle {
    int width = 340;
    int padding = tokens::kSpace.xl;
    int gap = tokens::kSpace.lg;
    int buttonGap = tokens::kSpace.md;
    int pinLength = 4;
};
constexpr PromptStyle kPrompt{};

} // namespace

// The focusable widgets are created in the order Tab visits them: field, Cancel, Unlock. The
// dialog owns them as their parent.
PinPrompt::PinPrompt(std::function<bool(const QString&)> check, QWidget* parent)
    : QDialog(parent), _check(std::move(check)), _title(new QLabel(this)), _field(new QLineEdit(this)),
      _cancel(new QPushButton(this)), _unlock(new QPushButton(this)) {
    setObjectName(QStringLiteral("pinPrompt"));
    setFixedWidth(kPrompt.width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPrompt.padding, kPrompt.padding, kPrompt.padding, kPrompt.padding);
    column->setSpacing(kPrompt.gap);
    setTextStyle(_title, TextStyle::titleLarge);
    column->addWidget(_title);

    _field->setObjectName(QStringLiteral("pinField"));
    _field->setEchoMode(QLineEdit::Password);
    _field->setMaxLength(kPrompt.pinLength);
    // The hints steer an input method but filter no keys; the length limit is what bounds the
    // text.
    _field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    column->addWidget(_field);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(kPrompt.buttonGap);
    buttons->addStretch();
    _cancel->setProperty("variant", QStringLiteral("text"));
    _unlock->setProperty("variant", QStringLiteral("filled"));
    _unlock->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_unlock);
    column->addLayout(buttons);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A failed check closes the dialog too, so another try needs the prompt shown again. An empty
    // `_check` counts as failed, because calling an empty `std::function` would throw.
    connect(_unlock, &QPushButton::clicked, this, [this]() { done(_check && _check(_field->text()) ? Accepted : Rejected); });
    followLanguage(this, [this]() { _retranslate(); });
    connect(_field, &QLineEdit::returnPressed, _unlock, &QPushButton::click);
    _retranslate();
}

void PinPrompt::_retranslate() {
    const Strings s = Strings::of();
    _title->setText(s.t(QStringLiteral("settings.enterPin")));
    _field->setPlaceholderText(s.t(QStringLiteral("settings.pinHint")));
    _field->setAccessibleName(s.t(QStringLiteral("settings.pinHint")));
    _cancel->setText(s.t(QStringLiteral("common.cancel")));
    _unlock->setText(s.t(QStringLiteral("settings.unlock")));
}

void PinPrompt::paintEvent(QPaintEvent*) {
    const ThemeData theme = currentPalette().toThemeData();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(currentPalette().outline, 1));
    painter.setBrush(theme.dialog);
    const int r = tokens::kRadius.dialog;
    // A one-pixel pen straddles its path, so the half-pixel inset keeps the outline whole: at
    // width 340 the path runs from 0.5 to 339.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void PinPrompt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Set on each show, so a prompt that is shown again starts in the field as well.
    _field->setFocus(Qt::OtherFocusReason);
}
