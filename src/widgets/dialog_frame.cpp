/*
 * Builds the card that dialogs share and, on top of it, a question with two answers. The frame's
 * constructor lays out a column of header, body and button row, and the add methods fill the body
 * and the row afterwards. Buttons end in QDialog's accept or reject; ask() hands a new dialog to
 * the navigator, awaits its result code and turns that into a bool. Texts made by a callback are
 * written at once and again after a change of language.
 */
#include "widgets/dialog_frame.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/navigator.h"
#include "widgets/switch_toggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// gap separates header, body and button row; the smaller fieldGap is the spacing inside the body,
// so it also sits between a caption and its field.
struct DialogStyle {
    int width = 420;
    int padding = 24;
    int gap = 16;
    int fieldGap = 6;
    int headerIcon = 22;
    TextLook title{16, QFont::DemiBold};
    TextLook fieldLabel{12.5, QFont::Medium, TextTone::muted};
    TextLook message{13.5, QFont::Normal};
};
constexpr DialogStyle kDialog{};

} // namespace

DialogFrame::DialogFrame(const QString& title, QWidget* parent, bool closeButton, char32_t glyph)
    : QDialog(parent), _glyph(glyph), _title(new QLabel(title, this)) {
    // The card comes from paintEvent, not from a style sheet background.
    setAttribute(Qt::WA_StyledBackground, false);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kDialog.padding, kDialog.padding, kDialog.padding, kDialog.padding);
    column->setSpacing(kDialog.gap);

    auto* header = new QHBoxLayout();
    header->setSpacing(tokens::kSpace.gap);
    // Without a glyph _icon stays null, which _restyle checks before drawing.
    if (glyph) {
        _icon = new QLabel(this);
        header->addWidget(_icon);
    }
    _title->setObjectName(QStringLiteral("dialogTitle"));
    // Titles and messages often carry a playlist's or a film's name: shown as written.
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    setTextLook(_title, kDialog.title);
    // The title takes all spare width, which keeps the close button at the far end of the row.
    header->addWidget(_title, 1);
    if (closeButton) {
        _close = new IconButton(glyph::close, this);
        _close->setObjectName(QStringLiteral("dialogClose"));
        followLanguage(_close, [close = _close]() {
            close->setToolTip(Strings::of().t(QStringLiteral("common.close")));
            // Read back from the tool tip, so the two texts cannot differ.
            close->setAccessibleName(close->toolTip());
        });
        _close->setToolTip(Strings::of().t(QStringLiteral("common.close")));
        _close->setAccessibleName(_close->toolTip());
        connect(_close, &IconButton::clicked, this, &QDialog::reject);
        header->addWidget(_close);
    }
    column->addLayout(header);

    _body = new QVBoxLayout();
    _body->setSpacing(kDialog.fieldGap);
    // The body takes the extra height of a taller dialog, so the button row stays at the bottom.
    column->addLayout(_body, 1);

    _buttons = new QHBoxLayout();
    _buttons->setSpacing(tokens::kSpace.md);
    // Buttons added later land after this stretch; the leading ones are inserted ahead of it.
    _buttons->addStretch(1);
    followTheme(this, [this]() { _restyle(); });
    column->addLayout(_buttons);
    // Makes the first pixmap of the header icon; the theme callback above only replaces it.
    _restyle();
}

void DialogFrame::setTitle(const QString& title) {
    _title->setText(title);
    setAccessibleName(title);
}

// Finds the caption through the buddy link that addField sets, and returns null if no label has
// it. The field must not be null: that would match a label without a buddy, such as the title.
QLabel* DialogFrame::captionOf(const QLineEdit* field) const {
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == field)
            return label;
    return nullptr;
}

void DialogFrame::followTexts(const std::function<void(const Strings&)>& apply) {
    apply(Strings::of());
    // The callback holds its own copy of apply, so anything apply captures by reference has to
    // outlive this call.
    followLanguage(this, [apply]() { apply(Strings::of()); });
}

QLineEdit* DialogFrame::addField(const QString& label, const QString& objectName) {
    auto* caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    setTextLook(caption, kDialog.fieldLabel);
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    // The extra space goes before a caption that follows other content, so it sits nearer to its
    // own field than to the one above. In an empty body nothing is added.
    if (_body->count() > 0)
        _body->addSpacing(tokens::kSpace.sm);
    _body->addWidget(caption);
    _body->addWidget(field);
    return field;
}

QPushButton* DialogFrame::addCancelButton(const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("dialogCancel"));
    button->setProperty("variant", QStringLiteral("text"));
    // Push buttons in a dialog are auto-default by default and would take Enter from the main
    // button once focused.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
    _buttons->addWidget(button);
    return button;
}

QPushButton* DialogFrame::addMainButton(const QString& text, bool accepts) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("dialogConfirm"));
    button->setProperty("variant", QStringLiteral("filled"));
    button->setDefault(true);
    // With accepts false a click changes nothing in the dialog by itself, so the caller can check
    // the input and then call accept.
    if (accepts)
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
    _buttons->addWidget(button);
    return button;
}

// _leadingCount is also the index of the stretch: the first button goes in at 0, the second at 1,
// so they keep the order of the calls.
QPushButton* DialogFrame::addLeadingButton(const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setProperty("variant", QStringLiteral("text"));
    button->setAutoDefault(false);
    // Before the stretch that pushes the other buttons to the end.
    _buttons->insertWidget(_leadingCount++, button);
    return button;
}

void DialogFrame::setLimits(const QSize& maximum) {
    // sizeHint caps its answer with this maximum too.
    setMaximumSize(maximum);
}

// The width is the standard one, raised to what the content needs and then capped by the maximum:
// a minimum of 500 under a limit of 460 gives 460, a minimum of 380 gives 420. Wrapped labels get
// taller as they get narrower, so the height is asked for that final width.
QSize DialogFrame::sizeHint() const {
    const int width = std::min(std::max(kDialog.width, layout()->minimumSize().width()), maximumWidth());
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                      : layout()->totalSizeHint().height();
    return {width, std::min(height, maximumHeight())};
}

void DialogFrame::paintEvent(QPaintEvent*) {
    const AppPalette& p = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.outline, 1));
    painter.setBrush(p.toThemeData().dialog);
    const double r = tokens::kRadius.dialog;
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel, from 0.5 to
    // 419.5 for a width of 420, keeps the whole outline inside the widget and sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void DialogFrame::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without a focus proxy nothing is focused here. The timer below has the widget as its
    // context, so the second call is dropped if the widget is deleted first.
    if (QWidget* first = focusProxy()) {
        first->setFocus(Qt::PopupFocusReason);
        // Again once the host has finished opening the dialog, which may move the focus.
        QTimer::singleShot(0, first, [first]() { first->setFocus(Qt::PopupFocusReason); });
    }
}

// The colour is baked into the pixmap, so a new accent needs a new pixmap.
void DialogFrame::_restyle() {
    if (_icon)
        _icon->setPixmap(iconPixmap(_glyph, currentPalette().accent, kDialog.headerIcon, devicePixelRatioF()));
}

// The Cancel text is looked up once, so a dialog made this way keeps its texts if the language
// changes while it shows.
ConfirmDialog::ConfirmDialog(const QString& title, const QString& message, const QString& confirmText,
                             QWidget* parent)
    : ConfirmDialog(ConfirmRequest{title, message, Strings::of().t(QStringLiteral("common.cancel")), confirmText},
                    parent) {}

ConfirmDialog::ConfirmDialog(const ConfirmRequest& request, QWidget* parent)
    : DialogFrame(request.title, parent), _message(new QLabel(this)) {
    _message->setObjectName(QStringLiteral("dialogMessage"));
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    setTextLook(_message, kDialog.message);
    body()->addWidget(_message);
    // Both buttons start without text; _show writes to them and to the message, so it has to run
    // after all three exist.
    _cancel = addCancelButton(QString());
    _confirm = addMainButton(QString());
    // Replaces the variant set by addMainButton. _show does not read this flag, so a request made
    // again for another language cannot change the button's look.
    if (request.destructive)
        _confirm->setProperty("variant", QStringLiteral("destructive"));
    _show(request);
}

// The delegated constructor calls texts first, and only then does the body move it into the
// callback.
ConfirmDialog::ConfirmDialog(Texts texts, QWidget* parent) : ConfirmDialog(texts(Strings::of()), parent) {
    followLanguage(this, [this, texts = std::move(texts)]() { _show(texts(Strings::of())); });
}

// An empty message hides its label, so it takes no room in the body.
void ConfirmDialog::_show(const ConfirmRequest& request) {
    setTitle(request.title);
    _message->setText(request.message);
    _message->setVisible(!request.message.isEmpty());
    _cancel->setText(request.cancelText);
    _confirm->setText(request.confirmText);
}

QCoro::Task<bool> ConfirmDialog::ask(Navigator& navigator, QString title, QString message, QString confirmText) {
    return ask(navigator, ConfirmRequest{std::move(title), std::move(message),
                                         Strings::of().t(QStringLiteral("common.cancel")), std::move(confirmText)});
}

QCoro::Task<bool> ConfirmDialog::ask(Navigator& navigator, ConfirmRequest request) {
    // Named first: GCC 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<int> showing = navigator.showDialog(new ConfirmDialog(request));
    const int result = co_await std::move(showing);
    // Any code but Accepted gives false, so Escape counts as a no.
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> ConfirmDialog::ask(Navigator& navigator, Texts texts) {
    // The dialog takes over the maker of the texts and can call it again while this coroutine
    // waits.
    QCoro::Task<int> showing = navigator.showDialog(new ConfirmDialog(std::move(texts)));
    const int result = co_await std::move(showing);
    co_return result == QDialog::Accepted;
}
