/*
 * Builds the settings screen, shows the stored settings and account facts on it, and runs the
 * actions behind its buttons. The builders create the rows once and note labels, icons, dropdowns
 * and switches in lists; _retranslate and _restyle walk those lists for texts and icons, and both
 * end in _render, which reads the current values. A choice made by the user goes through the row's
 * apply function into Settings or AppState, and _render then reads it back. Longer work runs as
 * detached coroutines, which check through a QPointer after a wait that their widget still exists
 * before touching it. The update row and the film-key dialog follow the same pattern with their
 * own small state.
 */
#include "views/settings_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/rules/guide_shift.h"
#include "core/rules/section.h"
#include "core/i18n/strings.h"
#include "core/platform/platform.h"
#include "core/platform/settings.h"
#include "core/rules/settings_rules.h"
#include "core/tmdb/tmdb_client.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dropdown_arrow.h"
#include "widgets/flow_layout.h"
#include "widgets/image_loader.h"
#include "widgets/language_picker.h"
#include "widgets/navigator.h"
#include "widgets/switch_toggle.h"
#include "widgets/ui_kit.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Sizes and text looks shared by the screen, the update row and the film-key dialog, kept in one
// place so that related rows stay alike.
struct SettingsStyle {
    int maxWidth = 720;
    int margin = 24;
    int sectionGap = 16;
    int rowGap = 12;
    int buttonGlyph = 18;
    int copyGap = 4;
    int dropdownWidth = 180;
    int spinner = 16;
    double spinnerStroke = 2.0;
    TextLook title{22, QFont::Bold};
    TextLook label{13.5, QFont::Normal};
    TextLook secondLine{12, QFont::Normal, TextTone::muted};
    TextLook value{13.5, QFont::DemiBold};
    TextLook summary{13.5, QFont::Normal, TextTone::text, 0.7};
    TextLook updateLine{13.5, QFont::Normal, TextTone::text, 0.7};
    TextLook updateLineAvailable{13.5, QFont::DemiBold};
    TextLook notes{12, QFont::Normal, TextTone::text, 0.6};
    TextLook explanation{12, QFont::Normal, TextTone::muted};
};
constexpr SettingsStyle kSettings{};

constexpr QColor kErrorText = rgbHex(0xFF8087);
// Stands in for an account fact that is not known.
const QString kDash = QStringLiteral("—");
const QString kAppName = QStringLiteral("Kestrova Player");

// A one-line value that gives up width before anything else and then ends in an ellipsis.
class ElidingValue : public QLabel {
public:
    using QLabel::QLabel;
    // A plain QLabel asks for the full width of its text, which would push the row wider than the
    // screen. Reporting only the width of one wide letter and the ellipsis lets the layout squeeze
    // the value first. The height stays the label's own.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("W…")), QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's own painting, because the text is cut to the width at hand on each paint.
    // text() keeps the full value, so the copy button still copies all of it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        // Alignment is mirrored by hand since the painter does not do it: AlignRight becomes left
        // in a right-to-left layout, which keeps the value at the outer edge of its row.
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        // Numbers, addresses and ids read left to right also in a right-to-left screen.
        painter.setLayoutDirection(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        // The cut is measured with the widget's font metrics against the same rectangle it is
        // drawn in, so text that fits is drawn whole and longer text ends in the ellipsis.
        painter.drawText(area, int(align | Qt::AlignVCenter),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// Shortens an address for a message to host and path, so the port, query and fragment are dropped
// along with the scheme. An address that does not parse is returned unchanged, so the message
// still names something.
QString withoutScheme(const QString& address) {
    const QUrl url(address);
    return url.isValid() ? url.host() + url.path() : address;
}

// The string-table key of a theme's name; the themes named after a brand keep their names everywhere.
QString themeNameKey(QStringView id) {
    if (id == u"default")
        return QStringLiteral("settings.themeMidnight");
    if (id == u"darkgreen")
        return QStringLiteral("settings.themeDarkGreen");
    // An empty key tells _dropdown to show the palette's fixed name, and _retranslate then leaves
    // that entry alone.
    return {};
}

// Reads one character per byte, so it suits plain ASCII literals only. Texts with accents or
// Arabic letters, as in the audio languages, go through QStringLiteral instead.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Release notes, versions and account facts come from the panel and the provider: every label here
// shows its text as written.
QLabel* makeLabel(const TextLook& look, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(parent);
    // Without this QLabel guesses the format and would render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    setTextLook(label, look);
    return label;
}

} // namespace

// ---- update row

UpdateRow::UpdateRow(AppState* state, Navigator* navigator, QWidget* parent)
    : QWidget(parent), _state(state), _navigator(navigator), _message(makeLabel(kSettings.updateLine, this, true)),
      _checkButton(new QPushButton(this)), _spinner(new CircularProgress(kSettings.spinner, kSettings.spinnerStroke, _checkButton)),
      _notes(makeLabel(kSettings.notes, this, true)), _download(new QPushButton(this)) {
    // The spinner is a child of the check button and sits in no layout, so render() has to place
    // it. The texts and icons are left to render() as well, which the constructor calls last, once
    // the widgets are in place.
    setObjectName(QStringLiteral("updateRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(tokens::kSpace.md);
    auto* line = new QHBoxLayout();
    line->setSpacing(tokens::kSpace.gap);
    _message->setObjectName(QStringLiteral("updateMessage"));
    line->addWidget(_message, 1);
    _checkButton->setObjectName(QStringLiteral("updateCheck"));
    line->addWidget(_checkButton, 0, Qt::AlignVCenter);
    column->addLayout(line);
    _notes->setObjectName(QStringLiteral("updateNotes"));
    column->addWidget(_notes);
    _download->setObjectName(QStringLiteral("updateDownload"));
    _download->setProperty("variant", QStringLiteral("filled"));
    _download->setIconSize(QSize(kSettings.buttonGlyph, kSettings.buttonGlyph));
    _checkButton->setIconSize(QSize(kSettings.buttonGlyph, kSettings.buttonGlyph));
    column->addWidget(_download, 0, Qt::AlignLeading);
    _spinner->hide();
    // _check is a coroutine, so it is started detached and the click returns at its first wait.
    connect(_checkButton, &QPushButton::clicked, this, [this]() { runDetached(_check()); });
    connect(_download, &QPushButton::clicked, this, [this]() {
        // The version is looked up at the click and not captured, so the button opens the address
        // that is current then. The message appears only if there was an address to try and the
        // browser could not be opened.
        const auto& version = _state->versionInfo();
        if (version && !platform::openInBrowser(version->updateUrl))
            _navigator->showSnack(
                Strings::of().f(QStringLiteral("settings.couldNotOpen"), withoutScheme(version->updateUrl)));
    });
    render();
}

// Draws the whole row from the app state plus two members: _checking, and _messageKey with the
// outcome of the last check. It keeps nothing else, so it can be called at any time, and
// SettingsView does so on each of its own redraws.
void UpdateRow::render() {
    const Strings s = Strings::of();
    const bool available = _state->updateAvailable();
    const auto& version = _state->versionInfo();
    // The key of the message is kept rather than its text, so a change of language translates the
    // last answer too. With no key the row shows the running version, and the text for an
    // available update also takes the new version number.
    if (!_messageKey)
        _message->setText(s.f(QStringLiteral("settings.usingVersion"), QString::fromLatin1(AppState::kVersion)));
    else if (*_messageKey == QLatin1String("settings.updateAvailable"))
        _message->setText(s.f(*_messageKey, version ? version->latestVersion : QString()));
    else
        _message->setText(s.t(*_messageKey));
    setTextLook(_message, available ? kSettings.updateLineAvailable : kSettings.updateLine);
    // Set after the look, so the accent is the colour that stays on the line.
    if (available) {
        QPalette colours = _message->palette();
        colours.setColor(QPalette::WindowText, currentPalette().accent);
        _message->setPalette(colours);
    }
    const ThemeData d = currentPalette().toThemeData();
    _checkButton->setText(s.t(QStringLiteral("settings.checkUpdates")));
    // Together with the test at the top of _check this keeps a second check from starting while
    // one runs.
    _checkButton->setEnabled(!_checking);
    // While checking, the spinner takes the icon's place.
    _checkButton->setIcon(_checking ? QIcon() : icon(glyph::refresh, d.outlinedButtonForeground, kSettings.buttonGlyph));
    _spinner->setVisible(_checking);
    const QSize spin = _spinner->sizeHint();
    // The spinner sits one large space from the leading edge and is centred in the button's
    // height: with a button 36 high and a spinner 16 high its top is at (36 - 16) / 2 = 10. The
    // size hint is used because the button may not have been laid out yet.
    const QRect place(tokens::kSpace.lg, (_checkButton->sizeHint().height() - spin.height()) / 2, spin.width(),
                      spin.height());
    // visualRect mirrors the place within the button for right-to-left languages, where the icon
    // stands on the right.
    _spinner->setGeometry(QStyle::visualRect(layoutDirection(), QRect(QPoint(), _checkButton->sizeHint()), place));

    // Both are needed: the flag says there is something to offer, and the optional must hold a
    // value before the lines below read notes, version and address from it.
    const bool offer = available && version;
    _notes->setVisible(offer && !version->notes.isEmpty());
    _notes->setText(offer ? version->notes : QString());
    _download->setVisible(offer);
    if (offer) {
        _download->setText(s.f(QStringLiteral("settings.download"), version->latestVersion));
        // An update without an address is still announced, but its button cannot be pressed.
        _download->setEnabled(!version->updateUrl.isEmpty());
        _download->setIcon(icon(glyph::download, d.filledButtonForeground, kSettings.buttonGlyph));
    }
}

// Asks for the latest version and turns the answer into one of three message keys. The row is
// drawn twice, once with the spinner before the wait and once with the result after it.
QCoro::Task<void> UpdateRow::_check() {
    if (_checking)
        co_return;
    // The row can be destroyed while the answer is on its way. The guard is tested right after the
    // wait, before a member is touched.
    QPointer<UpdateRow> self(this);
    AppState* state = _state;
    _checking = true;
    // Clears the previous answer, so the row shows the running version while the new check is
    // under way.
    _messageKey.reset();
    render();
    QCoro::Task<std::optional<PanelVersion>> checking = state->checkForUpdate();
    const std::optional<PanelVersion> version = co_await std::move(checking);
    if (!self)
        co_return;
    _checking = false;
    // No value means the check itself failed, which must be told apart from being up to date.
    if (!version)
        _messageKey = QStringLiteral("settings.couldNotCheck");
    else if (state->updateAvailable())
        _messageKey = QStringLiteral("settings.updateAvailable");
    else
        _messageKey = QStringLiteral("settings.upToDate");
    render();
}

// ---- film-database key

FilmKeyDialog::FilmKeyDialog(Settings* settings, QWidget* parent)
    : DialogFrame(QString(), parent, false, glyph::key), _settings(settings) {
    // The title and the button texts start empty, and the _retranslate at the end fills them, as
    // it does again on a change of language. Saving begins disabled because the field is empty.
    setObjectName(QStringLiteral("filmKeyDialog"));
    _about = makeLabel(kSettings.explanation, this, true);
    body()->addWidget(_about);
    body()->addSpacing(tokens::kSpace.sm);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("filmKeyField"));
    // Readable while typed or pasted, hidden once focus leaves.
    _field->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    // Asks input methods not to learn, predict or capitalise the key: a changed letter would make
    // it a different key.
    _field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    body()->addWidget(_field);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("filmKeyStatus"));
    _status->setWordWrap(true);
    _status->hide();
    body()->addWidget(_status);
    _cancel = addCancelButton(QString());
    _save = addMainButton(QString(), false);
    _save->setEnabled(false);
    // Blank text cannot be saved, and spaces alone count as blank because the text is trimmed here
    // just as in _checkAndSave. Any edit also hides the status, which spoke of the earlier text.
    connect(_field, &QLineEdit::textChanged, this, [this]() {
        _save->setEnabled(!_checking && !_field->text().trimmed().isEmpty());
        _status->hide();
    });
    connect(_save, &QPushButton::clicked, this, [this]() { runDetached(_checkAndSave()); });
    // Return goes through the button rather than straight to the check, because click() does
    // nothing on a disabled button. A blank field or a running check therefore ignores the key
    // press.
    connect(_field, &QLineEdit::returnPressed, _save, &QPushButton::click);
    // Focus given to the dialog lands in the field, so typing can start at once.
    setFocusProxy(_field);
    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
}

void FilmKeyDialog::_retranslate() {
    const Strings s = Strings::of();
    setTitle(s.t(QStringLiteral("settings.tmdbKey")));
    _about->setText(s.t(QStringLiteral("settings.tmdbAbout")));
    _field->setAccessibleName(s.t(QStringLiteral("settings.tmdbKey")));
    _field->setPlaceholderText(s.t(QStringLiteral("settings.tmdbKey")));
    // Only the text is renewed here. Whether the status is visible is left as it is, so a hidden
    // status stays hidden after a change of language.
    if (!_statusKey.isEmpty())
        _status->setText(s.t(_statusKey));
    _cancel->setText(s.t(QStringLiteral("common.cancel")));
    _save->setText(s.t(QStringLiteral("settings.tmdbCheckSave")));
}

// Shows the text of a key and remembers the key, so that _retranslate can put a visible status
// into the new language.
void FilmKeyDialog::_showStatus(const QString& key, bool error) {
    _statusKey = key;
    _status->setText(Strings::of().t(key));
    setTextLook(_status, error ? TextLook{13, QFont::Normal} : kSettings.explanation);
    // The error colour comes after the look, so it is the one that stays. Other messages keep the
    // colour of the explanation look.
    if (error) {
        QPalette colours = _status->palette();
        colours.setColor(QPalette::WindowText, kErrorText);
        _status->setPalette(colours);
    }
    _status->show();
}

// Checks the typed key with the service and stores it only when it is accepted. Otherwise the
// dialog stays open with the text still in the field, ready to be corrected or tried again.
QCoro::Task<void> FilmKeyDialog::_checkAndSave() {
    // The trimmed copy lives in the coroutine, so the key that was checked is exactly the key that
    // is stored.
    const QString key = _field->text().trimmed();
    if (_checking || key.isEmpty())
        co_return;
    QPointer<FilmKeyDialog> self(this);
    Settings* settings = _settings;
    _checking = true;
    // The button and the field are both locked for the length of the check, so the text on show
    // stays the one being asked about.
    _save->setEnabled(false);
    _field->setEnabled(false);
    _showStatus(QStringLiteral("settings.tmdbChecking"), false);
    // Asked with the typed key only: nothing is kept before the service has taken it.
    TmdbClient client(QString(), key);
    QCoro::Task<TmdbClient::KeyCheck> checking = client.checkKey();
    const TmdbClient::KeyCheck answer = co_await std::move(checking);
    // If the dialog is gone by the time the answer comes, nothing is stored, even if the key was
    // good.
    if (!self)
        co_return;
    _checking = false;
    _field->setEnabled(true);
    _save->setEnabled(true);
    switch (answer) {
    // The key goes to Settings and to Config, and the screen reads both: Settings decides how its
    // buttons look, Config gives the key it shows. accept() then closes the dialog with the result
    // that _setFilmKey waits for to confirm the saving.
    case TmdbClient::KeyCheck::accepted:
        settings->setTmdbApiKey(key);
        Config::setViewerTmdbKey(key);
        accept();
        co_return;
    case TmdbClient::KeyCheck::rejected:
        _showStatus(QStringLiteral("settings.tmdbRejected"), true);
        break;
    // No answer from the service says nothing about the key, so it gets a message of its own and
    // the key is not stored.
    case TmdbClient::KeyCheck::unreachable:
        _showStatus(QStringLiteral("settings.tmdbUnreachable"), true);
        break;
    }
    // Disabling the field took the focus away from it, so it is handed back for the correction.
    _field->setFocus();
}

// ---- screen

SettingsView::SettingsView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent)
    : QWidget(parent), _state(state), _settings(settings), _navigator(navigator) {
    // _build has to come first, as the connections below need _parental and the two calls at the
    // end walk the lists it fills. Those calls give the widgets their first texts, icons and
    // values.
    setObjectName(QStringLiteral("settingsView"));
    _build();
    // The state, the theme, the scale and the parental section all lead to the same full redraw,
    // so a change made outside this screen shows here as well.
    connect(_state, &AppState::changed, this, &SettingsView::_render);
    connect(_settings, &Settings::themeNotifierChanged, this, &SettingsView::_render);
    connect(_settings, &Settings::uiScaleNotifierChanged, this, &SettingsView::_render);
    connect(_parental, &ParentalSection::changed, this, &SettingsView::_render);
    followLanguage(this, [this]() { _retranslate(); });
    followTheme(this, [this]() { _restyle(); });
    _retranslate();
    _restyle();
}

QString SettingsView::contactAddress() {
    return Config::current().contactUrl;
}

// Adds a card at the end of the column and notes it for _retranslate. The order of the calls is
// therefore the order on the screen, and _column must exist before the first one.
SettingsSection* SettingsView::_section(const QString& titleKey) {
    auto* section = new SettingsSection(titleKey, this);
    _sections.append(section);
    _column->addWidget(section);
    return section;
}

// Only notes the widget: its text is set by the next _retranslate. A key may end in "#accessible"
// or "#copy", which tells _retranslate to set an accessible name, or a tooltip and a name, instead
// of the visible text.
void SettingsView::_translated(QWidget* widget, const QString& key) {
    _texts.append({widget, key});
}

// Lays out one row with the label, and a second line if it has a key, on the leading side and the
// control on the other. The texts are item 0 of the row's layout and the control item 1, which
// _valueRow and _copyRow rely on when they change the stretch. The row is returned so that a
// caller can hide it as a whole.
QWidget* SettingsView::_row(QVBoxLayout* rows, const QString& labelKey, QWidget* value, const QString& secondKey) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kSettings.rowGap);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(tokens::kSpace.xxs);
    auto* label = makeLabel(kSettings.label, row, true);
    _translated(label, labelKey);
    texts->addWidget(label);
    if (!secondKey.isEmpty()) {
        auto* second = makeLabel(kSettings.secondLine, row, true);
        _translated(second, secondKey);
        texts->addWidget(second);
    }
    line->addLayout(texts, 1);
    // The control is moved into the row, whatever parent it was made with, so hiding the row hides
    // it too.
    if (value) {
        value->setParent(row);
        line->addWidget(value, 0, Qt::AlignVCenter);
        label->setBuddy(value);
        // A control that brings its own accessible name keeps it; the others are named after the
        // row's label, in the current language.
        if (value->accessibleName().isEmpty())
            _translated(value, labelKey + QStringLiteral("#accessible"));
    }
    rows->addWidget(row);
    return row;
}

// Makes a row with a read-only value and returns the value label, empty for now. The account and
// film-key rows are filled by the render methods, the fixed rows under About right where they are
// built.
QLabel* SettingsView::_valueRow(QVBoxLayout* rows, const QString& labelKey, const char* objectName) {
    auto* value = new ElidingValue(this);
    value->setObjectName(QLatin1String(objectName));
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextLook(value, kSettings.value);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = _row(rows, labelKey, value);
    // The value may take what the label does not need, and elides past that.
    static_cast<QHBoxLayout*>(row->layout())->setStretch(1, 1);
    // Preferred lets the layout go below the size hint, down to the small minimum that
    // ElidingValue reports.
    value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return value;
}

// Like _valueRow, but with a copy button beside the value. The label comes back through `value`
// and the whole row as the result, since _renderAccount fills the one and hides the other when
// there is nothing to show.
QWidget* SettingsView::_copyRow(QVBoxLayout* rows, const QString& labelKey, const char* objectName, QLabel** value) {
    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kSettings.copyGap);
    auto* text = new ElidingValue(box);
    text->setObjectName(QLatin1String(objectName));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextLook(text, kSettings.value);
    line->addWidget(text, 1);
    auto* copy = new IconButton(glyph::copy, box);
    copy->setObjectName(QLatin1String(objectName) + QStringLiteral("Copy"));
    line->addWidget(copy);
    auto* row = _row(rows, labelKey, box);
    static_cast<QHBoxLayout*>(row->layout())->setStretch(1, 1);
    _translated(copy, labelKey + QStringLiteral("#copy"));
    // Label and value are read at the click: the message names the label in the language of that
    // moment, and the text copied is the full one, even where the screen shows it cut short.
    connect(copy, &IconButton::clicked, this, [this, labelKey, text]() {
        _copy(Strings::of().t(labelKey), text->text());
    });
    *value = text;
    return row;
}

// Makes a dropdown whose entries carry the stored value as item data. `current` gives the value to
// show and `apply` stores a chosen one, so the rest of the screen need not know the setting behind
// it.
QComboBox* SettingsView::_dropdown(QVBoxLayout* rows, const QString& labelKey, const char* objectName,
                                   QList<Choice> choices, std::function<QString()> current,
                                   std::function<void(const QString&)> apply) {
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(objectName));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumWidth(kSettings.dropdownWidth);
    dressDropdown(box);
    // A choice with a key is added blank and gets its text from _retranslate, which addresses it
    // by index. The box must therefore keep the order of `choices`.
    for (const Choice& choice : choices)
        box->addItem(choice.key.isEmpty() ? choice.fixed : QString(), choice.value);
    _row(rows, labelKey, box);
    // activated comes only from the user and not from setCurrentIndex, so a redraw never stores a
    // value.
    connect(box, &QComboBox::activated, this, [this, box](int index) {
        // The list is searched by box because the entry holding `apply` is added after this
        // connection. An apply function must not add or remove dropdowns, as the loop is still
        // walking the list.
        for (const Dropdown& d : std::as_const(_dropdowns)) {
            if (d.box == box && index >= 0)
                d.apply(box->itemData(index).toString());
        }
        // Reads the stored value back, so the box shows what the setting really holds after the
        // choice.
        _render();
    });
    _dropdowns.append({box, std::move(choices), std::move(current), std::move(apply)});
    return box;
}

// The switch counterpart of _dropdown: `apply` goes into the connection, and `current` is kept in
// the list for _render. An empty second key leaves out the explaining line.
SwitchToggle* SettingsView::_switch(QVBoxLayout* rows, const QString& labelKey, const QString& secondKey,
                                    const char* objectName, std::function<bool()> current,
                                    std::function<void(bool)> apply) {
    auto* toggle = new SwitchToggle(this);
    toggle->setObjectName(QLatin1String(objectName));
    _row(rows, labelKey, toggle, secondKey);
    // toggled also follows from setChecked in code, so _render silences the switch while it sets
    // it. Without that, drawing would store the value and call _render again from within itself.
    connect(toggle, &SwitchToggle::toggled, this, [this, apply](bool on) {
        apply(on);
        _render();
    });
    _toggles.append({toggle, std::move(current)});
    return toggle;
}

// Makes a button without text or icon and notes it for both: _retranslate supplies the one and
// _restyle the other.
QPushButton* SettingsView::_button(QWidget* parent, const char* objectName, const QString& textKey, char32_t glyph,
                                   bool filled) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    // _restyle reads this property back to choose the icon colour that goes with a filled button.
    if (filled)
        button->setProperty("variant", QStringLiteral("filled"));
    button->setIconSize(QSize(kSettings.buttonGlyph, kSettings.buttonGlyph));
    _translated(button, textKey);
    _icons.append({button, glyph});
    return button;
}

// Nests a scroll area, a page, a centred box and the column that takes the cards. It runs once,
// from the constructor; later changes alter the widgets made here and build no new ones.
void SettingsView::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // The page follows the width of the viewport instead of staying at its size hint, so long
    // labels can wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Tab goes to the controls inside; the area follows them and is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(kSettings.margin, kSettings.margin, kSettings.margin, kSettings.margin);
    auto* columnBox = new QWidget(page);
    // Up to a page width of 768, which is 720 plus a margin of 24 on both sides, the column fills
    // the space between the margins. On a wider page it stays at 720 and the stretches beside it
    // take the rest.
    columnBox->setMaximumWidth(kSettings.maxWidth);
    centring->addStretch(0);
    centring->addWidget(columnBox, 1);
    centring->addStretch(0);
    _column = new QVBoxLayout(columnBox);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(kSettings.sectionGap);

    _title = makeLabel(kSettings.title, columnBox);
    _title->setObjectName(QStringLiteral("settingsTitle"));
    _translated(_title, str("settings.title"));
    _column->addWidget(_title);

    // One builder per group, in the order the screen shows them.
    _buildAccount();
    _buildLibrary();
    _buildAppearance();
    _buildPlayback();
    _buildStreaming();
    _buildFilmDatabase();
    _buildCategories();
    _buildLocalData();
    _buildAbout();

    // Log out, outside any section.
    QPushButton* logout =
        _button(_column->parentWidget(), "settingsLogout", str("nav.logout"), glyph::logout);
    _column->addWidget(logout, 0, Qt::AlignLeading);
    connect(logout, &QPushButton::clicked, this, [this]() { _state->logout(); });
    // Takes the spare height on a tall window, so the cards stay together at the top instead of
    // spreading out.
    _column->addStretch(1);
}

// Account and device.
void SettingsView::_buildAccount() {
    // Only creates the rows; _renderAccount fills them. The two device rows are kept as well as
    // their values, because they disappear when the device has no such id.
    QVBoxLayout* rows = _section(str("settings.account"))->rows();
    _username = _valueRow(rows, str("settings.username"), "settingsUsername");
    _status = _valueRow(rows, str("settings.status"), "settingsStatus");
    _expires = _valueRow(rows, str("settings.expires"), "settingsExpires");
    _connections = _valueRow(rows, str("settings.connections"), "settingsConnections");
    _macRow = _copyRow(rows, str("settings.deviceMac"), "settingsMac", &_mac);
    _deviceIdRow = _copyRow(rows, str("settings.deviceId"), "settingsDeviceId", &_deviceId);
}

// The library: reload and the guide's shift.
void SettingsView::_buildLibrary() {
    SettingsSection* library = _section(str("settings.library"));
    _reloadButton = _button(library, "settingsReload", str("settings.reloadPlaylist"), glyph::refresh, true);
    library->rows()->addWidget(_reloadButton, 0, Qt::AlignLeading);
    connect(_reloadButton, &QPushButton::clicked, this, [this]() { runDetached(_reload()); });
    // The choices are numbers of hours, stored in the box as text. The same QString::number
    // formats the current setting below, so 1.5 becomes "1.5" on both sides and the entry is
    // found.
    QList<Choice> shifts;
    for (double hours : guide_shift::choices())
        shifts.append({QString(), guide_shift::text(hours), QString::number(hours)});
    // The shift is read from Settings but set through AppState, unlike the dropdowns that write to
    // Settings directly.
    _dropdown(
        library->rows(), str("settings.guideOffset"), "settingsGuideOffset", shifts,
        [this]() { return QString::number(_settings->guideOffsetHours()); },
        [this](const QString& v) { _state->setGuideOffsetHours(v.toDouble()); });
}

// Appearance.
void SettingsView::_buildAppearance() {
    QVBoxLayout* rows = _section(str("settings.appearance"))->rows();
    // This dropdown is given the settings itself and is not in _dropdowns, so _render and
    // _retranslate do not set its entries or its choice.
    _language = new LanguageDropdown(_settings, this);
    _language->setObjectName(QStringLiteral("settingsLanguage"));
    _language->setMinimumWidth(kSettings.dropdownWidth);
    dressDropdown(_language);
    _row(rows, str("settings.language"), _language);
    QList<Choice> themes;
    for (const AppPalette& palette : kAppPalettes)
        themes.append({themeNameKey(palette.id), palette.name.toString(), palette.id.toString()});
    // The stored theme goes through paletteFor, so the value looked up in the box is the id of a
    // palette and not the raw setting.
    _dropdown(
        rows, str("settings.theme"), "settingsTheme", themes,
        [this]() { return paletteFor(_settings->theme()).id.toString(); },
        [this](const QString& v) { _settings->setTheme(v); });
    _dropdown(
        rows, str("settings.gridDensity"), "settingsDensity",
        {{str("settings.comfortable"), {}, str("comfortable")},
         {str("settings.compact"), {}, str("compact")}},
        [this]() { return _settings->density(); }, [this](const QString& v) { _settings->setDensity(v); });
    // The values are compared as text, so uiScaleValue has to return exactly one of these
    // spellings: 1.0 must come back as "1.0", whereas QString::number would make it "1" and find
    // no entry.
    _dropdown(
        rows, str("settings.uiScale"), "settingsUiScale",
        {{{}, str("90%"), str("0.9")},
         {{}, str("100%"), str("1.0")},
         {{}, str("115%"), str("1.15")},
         {{}, str("130%"), str("1.3")}},
        [this]() { return uiScaleValue(_settings->uiScale()); },
        [this](const QString& v) { _settings->setUiScale(v.toDouble()); });
    _switch(
        rows, str("settings.reduceMotion"), str("settings.reduceMotionMsg"), "settingsReduceMotion",
        [this]() { return _settings->reduceMotion(); }, [this](bool on) { _settings->setReduceMotion(on); });
}

// Playback.
void SettingsView::_buildPlayback() {
    QVBoxLayout* rows = _section(str("settings.playback"))->rows();
    // Offers the last used section first, then those sections whose traits allow starting there,
    // in the order of kSections. A section marked startable appears here without a change to this
    // code.
    QList<Choice> startOn{{str("settings.lastUsed"), {}, str("last")}};
    for (const SectionTraits& traits : kSections) {
        if (traits.startable)
            startOn.append({str(traits.titleKey), {}, sectionName(traits.section)});
    }
    _dropdown(
        rows, str("settings.startOn"), "settingsStartOn", startOn, [this]() { return _settings->startupSection(); },
        [this](const QString& v) { _settings->setStartupSection(v); });
    _switch(
        rows, str("settings.subsDefault"), {}, "settingsSubtitlesOn",
        [this]() { return _settings->subtitlesOn(); }, [this](bool on) { _settings->setSubtitlesOn(on); });
    // As with the interface scale, the texts here and those returned by subSizeValue must match
    // letter for letter.
    _dropdown(
        rows, str("settings.subSize"), "settingsSubSize",
        {{str("settings.small"), {}, str("0.8")},
         {str("settings.normal"), {}, str("1.0")},
         {str("settings.large"), {}, str("1.3")},
         {str("settings.xlarge"), {}, str("1.6")}},
        [this]() { return subSizeValue(_settings->subScale()); },
        [this](const QString& v) { _settings->setSubScale(v.toDouble()); });
    // The colour is eight hexadecimal digits after "0x". For "0xFFFFEB3B" the two leading
    // characters are dropped and the rest is read in base 16; with FF in front the number needs
    // all 32 bits, hence toUInt and not toInt.
    _dropdown(
        rows, str("settings.subColor"), "settingsSubColor",
        {{str("settings.colWhite"), {}, str("0xFFFFFFFF")},
         {str("settings.colYellow"), {}, str("0xFFFFEB3B")},
         {str("settings.colCyan"), {}, str("0xFF00E5FF")},
         {str("settings.colGreen"), {}, str("0xFF00E676")},
         {str("settings.colOrange"), {}, str("0xFFFF9800")}},
        [this]() { return subColorValue(_settings->subColor()); },
        [this](const QString& v) { _settings->setSubColor(v.mid(2).toUInt(nullptr, 16)); });
    _dropdown(
        rows, str("settings.subBackground"), "settingsSubBackground",
        {{str("settings.bgNone"), {}, str("0")},
         {str("settings.bgLight"), {}, str("40")},
         {str("settings.bgMedium"), {}, str("70")},
         {str("settings.bgSolid"), {}, str("100")}},
        [this]() { return subBackValue(_settings->subBackOpacity()); },
        [this](const QString& v) { _settings->setSubBackOpacity(v.toInt()); });
    // The value is stored word for word and compared the same way, so changing one here would
    // leave an already stored setting without an entry to show.
    _dropdown(
        rows, str("settings.hwdec"), "settingsHwdec",
        {{str("settings.hwAuto"), {}, str("auto")},
         {str("settings.hwD3d"), {}, str("d3d11va")},
         {str("settings.hwD3dCopy"), {}, str("d3d11va-copy")},
         {str("settings.hwOff"), {}, str("no")}},
        [this]() { return _settings->hwdec(); }, [this](const QString& v) { _settings->setHwdec(v); });
    _switch(
        rows, str("settings.hwVideoOutput"), str("settings.hwVideoOutputMsg"), "settingsHwVideoOutput",
        [this]() { return _settings->hwVideoOutput(); },
        [this](bool on) { _settings->setHwVideoOutput(on); });
    // Languages are listed under their own names, so a viewer finds theirs whatever language the
    // screen is in. Only the automatic choice is translated.
    _dropdown(
        rows, str("settings.preferredAudio"), "settingsAudio",
        {{str("settings.audioAuto"), {}, str("auto")},
         {{}, str("English"), str("eng")},
         {{}, str("Italiano"), str("ita")},
         {{}, QStringLiteral("Français"), str("fre")},
         {{}, str("Deutsch"), str("ger")},
         {{}, QStringLiteral("Español"), str("spa")},
         {{}, QStringLiteral("العربية"), str("ara")}},
        [this]() { return _settings->audioLang(); },
        [this](const QString& v) { _settings->setAudioLang(v); });
}

// Streaming.
void SettingsView::_buildStreaming() {
    QVBoxLayout* rows = _section(str("settings.streaming"))->rows();
    _dropdown(
        rows, str("settings.liveFormat"), "settingsLiveFormat",
        {{{}, str("HLS (m3u8)"), str("m3u8")}, {{}, str("MPEG-TS (ts)"), str("ts")}},
        [this]() { return _settings->streamFormat(); },
        [this](const QString& v) { _settings->setStreamFormat(v); });
    _dropdown(
        rows, str("settings.autoRefresh"), "settingsAutoRefresh",
        {{str("settings.everyLaunch"), {}, str("launch")},
         {str("settings.daily"), {}, str("daily")},
         {str("settings.everyTwoDays"), {}, str("two_days")},
         {str("settings.never"), {}, str("never")}},
        [this]() { return _settings->autoRefresh(); },
        [this](const QString& v) { _settings->setAutoRefresh(v); });
    QList<Choice> countries{{str("settings.autoDetect"), {}, str("auto")}};
    for (const CountryChoice& c : countryChoices())
        countries.append({QString::fromLatin1(c.nameKey), {}, QString::fromLatin1(c.code)});
    // The setting holds an empty string for automatic detection, while the box uses "auto". The
    // two functions translate between them: empty is shown as "auto", and choosing "auto" stores
    // empty.
    _dropdown(
        rows, str("settings.country"), "settingsCountry", countries,
        [this]() { return _settings->country().isEmpty() ? QStringLiteral("auto") : _settings->country(); },
        [this](const QString& v) { _settings->setCountry(v == QLatin1String("auto") ? QString() : v); });
}

// The film database: the viewer's own key, as none is built in.
void SettingsView::_buildFilmDatabase() {
    SettingsSection* film = _section(str("settings.filmDatabase"));
    auto* filmAbout = makeLabel(kSettings.explanation, film, true);
    _translated(filmAbout, str("settings.tmdbAbout"));
    film->rows()->addWidget(filmAbout);
    _filmKey = _valueRow(film->rows(), str("settings.tmdbKey"), "settingsFilmKey");
    auto* filmButtons = new QWidget(film);
    // The buttons wrap onto another line when the card is too narrow for them side by side.
    auto* filmFlow = new FlowLayout(filmButtons, tokens::kSpace.md, tokens::kSpace.md);
    _filmKeyButton = _button(filmButtons, "settingsFilmKeySet", str("settings.tmdbSetKey"), glyph::key);
    _filmKeyRemove =
        _button(filmButtons, "settingsFilmKeyRemove", str("settings.tmdbRemoveKey"), glyph::remove);
    filmFlow->addWidget(_filmKeyButton);
    filmFlow->addWidget(_filmKeyRemove);
    film->rows()->addWidget(filmButtons);
    connect(_filmKeyButton, &QPushButton::clicked, this, [this]() { runDetached(_setFilmKey()); });
    connect(_filmKeyRemove, &QPushButton::clicked, this, [this]() { runDetached(_removeFilmKey()); });
}

// Categories (left out while the library has none) and the parental lock.
void SettingsView::_buildCategories() {
    // Kept in a member because _renderCategories hides the whole card when there is nothing to
    // choose from.
    _categories = _section(str("settings.categories"));
    _categories->setObjectName(QStringLiteral("settingsCategories"));
    auto* categoriesLine = new QHBoxLayout();
    categoriesLine->setSpacing(kSettings.rowGap);
    _categoriesSummary = makeLabel(kSettings.summary, _categories, true);
    _categoriesSummary->setObjectName(QStringLiteral("settingsHiddenSummary"));
    categoriesLine->addWidget(_categoriesSummary, 1);
    QPushButton* hide =
        _button(_categories, "settingsHideCategories", str("settings.hideCategories"), glyph::visibilityOff);
    categoriesLine->addWidget(hide, 0, Qt::AlignVCenter);
    _categories->rows()->addLayout(categoriesLine);
    connect(hide, &QPushButton::clicked, this, [this]() { runDetached(_openHideCategories()); });
    // This section is a class of its own, so it is made here and not by _section. That is why it
    // has to be added to the list and to the column by hand.
    _parental = new ParentalSection(_settings, _state, _navigator, this);
    _sections.append(_parental);
    _column->addWidget(_parental);
}

// Local data.
void SettingsView::_buildLocalData() {
    SettingsSection* local = _section(str("settings.localData"));
    auto* localButtons = new QWidget(local);
    auto* localFlow = new FlowLayout(localButtons, tokens::kSpace.md, tokens::kSpace.md);
    QPushButton* movies =
        _button(localButtons, "settingsClearMovies", str("settings.clearMovies"), glyph::clearHistory);
    QPushButton* series =
        _button(localButtons, "settingsClearSeries", str("settings.clearSeries"), glyph::clearHistory);
    QPushButton* favorites =
        _button(localButtons, "settingsClearFavorites", str("settings.clearFavorites"), glyph::clearHistory);
    QPushButton* cache =
        _button(localButtons, "settingsClearCache", str("settings.clearCache"), glyph::clearCache);
    for (QPushButton* b : {movies, series, favorites, cache})
        localFlow->addWidget(b);
    local->rows()->addWidget(localButtons);
    // The same word is used by _clearHistory to choose its messages and is passed on to the state
    // to say which history goes.
    connect(movies, &QPushButton::clicked, this, [this]() { runDetached(_clearHistory(QStringLiteral("movie"))); });
    connect(series, &QPushButton::clicked, this, [this]() { runDetached(_clearHistory(QStringLiteral("series"))); });
    connect(favorites, &QPushButton::clicked, this, [this]() { runDetached(_clearFavorites()); });
    connect(cache, &QPushButton::clicked, this, [this]() { runDetached(_clearCache()); });
}

// About.
void SettingsView::_buildAbout() {
    SettingsSection* about = _section(str("settings.about"));
    // A fixed name, set once and not noted for translation; only the label beside it changes with
    // the language.
    _valueRow(about->rows(), str("settings.app"), "settingsApp")->setText(kAppName);
    _valueRow(about->rows(), str("settings.version"), "settingsVersion")
        ->setText(QString::fromLatin1(AppState::kVersion));
    _update = new UpdateRow(_state, _navigator, about);
    about->rows()->addWidget(_update);
    QPushButton* contact = _button(about, "settingsContact", str("login.contact"), glyph::link);
    about->rows()->addWidget(contact, 0, Qt::AlignLeading);
    connect(contact, &QPushButton::clicked, this, &SettingsView::_openContact);
}

// Brings the whole screen in line with the settings and the state. It stores no setting, so
// calling it once too often does no harm, and the code calls it after nearly anything that could
// have changed a value.
void SettingsView::_render() {
    const Strings s = Strings::of();
    for (const Dropdown& d : std::as_const(_dropdowns)) {
        // Keeps the box quiet while it is set, so code listening to it does not take the redraw
        // for a choice.
        const QSignalBlocker quiet(d.box);
        // A stored value that is not among the choices gives index -1, and the box then shows
        // nothing selected instead of a wrong entry.
        d.box->setCurrentIndex(d.box->findData(d.current()));
    }
    for (const Toggle& t : std::as_const(_toggles)) {
        const QSignalBlocker quiet(t.toggle);
        t.toggle->setChecked(t.current());
    }
    _renderAccount();
    // Reloading needs a source, an account or an M3U playlist, and must not overlap with a load
    // that is running, whether started here or elsewhere.
    _reloadButton->setEnabled(!_reloading && !_state->loading() && _state->loadingSections().isEmpty() &&
                              (_state->client() || _state->m3uMode()));

    // Two keys are told apart: the one the viewer stored and the one in use. With a key in Config
    // but none stored, the row shows that key masked, while the button still offers to set one and
    // Remove stays hidden.
    const QString viewerKey = _settings->tmdbApiKey();
    const QString anyKey = Config::current().tmdbKey();
    _filmKey->setText(anyKey.isEmpty() ? s.t(QStringLiteral("settings.tmdbNone")) : maskedKey(anyKey));
    _filmKeyButton->setText(
        s.t(viewerKey.isEmpty() ? QStringLiteral("settings.tmdbSetKey") : QStringLiteral("settings.tmdbChangeKey")));
    _filmKeyRemove->setVisible(!viewerKey.isEmpty());

    _renderCategories();
    _parental->render();
    _update->render();
}

// Fills the account card for three cases: a signed-in account, an M3U playlist and neither. Facts
// that are missing become a dash, and the device rows vanish when empty.
void SettingsView::_renderAccount() {
    const Strings s = Strings::of();
    if (_state->client())
        _username->setText(_state->client()->username());
    else
        _username->setText(_state->m3uMode() ? s.t(QStringLiteral("pl.m3uPlaylist")) : kDash);
    // An M3U playlist has no account behind it, whatever stands in for one.
    const std::optional<AuthInfo> info = _state->m3uMode() ? std::nullopt : _state->authInfo();
    _status->setText(info ? info->status : kDash);
    // When fmtExpiry gives no text the row reads "never" in the current language.
    _expires->setText(fmtExpiry(info ? std::optional<QString>(info->expDate) : std::nullopt)
                          .value_or(s.t(QStringLiteral("settings.never"))));
    // Both numbers are already text, so 1 in use out of 2 reads "1 / 2".
    _connections->setText(info ? info->activeCons + QStringLiteral(" / ") + info->maxConnections : kDash);
    const auto& device = _state->device();
    _mac->setText(device ? device->mac : QString());
    _macRow->setVisible(device && !device->mac.isEmpty());
    _deviceId->setText(device ? device->deviceId : QString());
    _deviceIdRow->setVisible(device && !device->deviceId.isEmpty());
}

void SettingsView::_renderCategories() {
    const Library& library = _state->library();
    // Folds three sizes into one number, with different weights so that entries moving between
    // lists show. 10 live, 20 films and 30 series give 30 + 100 + 210 = 340; with 20 live and 10
    // films it is 60 + 50 + 210 = 320. It backs up the pointers below, as a new list may land at
    // an old address.
    const qsizetype sizes = library.live().size() * 3 + library.movies().size() * 5 + library.series().size() * 7;
    if (library.live().constData() != _countedLive || library.movies().constData() != _countedMovies ||
        library.series().constData() != _countedSeries || sizes != _countedSizes) {
        // Counting 100k entries is kept off every redraw: only a new library is counted.
        _liveGroups = groupsOf(library.live());
        _vodGroups = groupsOf(library.movies(), library.series());
        // These pointers serve only for comparing with the next library and are not read through,
        // so they may outlive the list they came from.
        _countedLive = library.live().constData();
        _countedMovies = library.movies().constData();
        _countedSeries = library.series().constData();
        _countedSizes = sizes;
    }
    _categories->setVisible(!_liveGroups.isEmpty() || !_vodGroups.isEmpty());
    // This is counted on each redraw, as the hidden names change without a new library. The two
    // lists are counted apart, so a name hidden in both adds two.
    const int hidden =
        distinctCount(_settings->hiddenLiveCategories()) + distinctCount(_settings->hiddenVodCategories());
    _categoriesSummary->setText(hiddenSummary(Strings::of(), hidden));
}

// Puts all noted widgets into the current language. The two suffixes are tested before the
// widget's type, because a value label is noted with "#accessible": taken as a plain label, it
// would have its value replaced by the row's title.
void SettingsView::_retranslate() {
    const Strings s = Strings::of();
    for (const auto& [widget, key] : std::as_const(_texts)) {
        if (key.endsWith(QLatin1String("#accessible"))) {
            // The suffix "#accessible" is 11 characters long, so "settings.theme#accessible"
            // leaves "settings.theme" to look up.
            widget->setAccessibleName(s.t(key.chopped(11)));
        } else if (key.endsWith(QLatin1String("#copy"))) {
            // "#copy" is 5 characters long. The button shows only an icon, so the label's text
            // serves as both its tooltip and its accessible name.
            widget->setToolTip(s.t(key.chopped(5)));
            widget->setAccessibleName(s.t(key.chopped(5)));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(s.t(key));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setText(s.t(key));
        }
    }
    for (const Dropdown& d : std::as_const(_dropdowns)) {
        // The index in `choices` is the index in the box. Changing the text leaves the item data
        // and the selection as they are, and entries with a fixed name are skipped.
        for (int i = 0; i < d.choices.size(); ++i) {
            if (!d.choices[i].key.isEmpty())
                d.box->setItemText(i, s.t(d.choices[i].key));
        }
    }
    for (SettingsSection* section : std::as_const(_sections))
        section->retranslate();
    // retranslate() is not virtual, so the loop above reaches only the SettingsSection part of the
    // parental lock. This call does the rest.
    _parental->retranslate();
    // Has to come last: the loop has just given the film-key button its "set" text, and _render
    // changes it to "change" if a key is stored. The summaries and the "never" of the expiry also
    // get their language there.
    _render();
}

// Draws the noted icons anew, since an icon carries its colour and does not follow the theme by
// itself. The final _render also reaches the update row, which takes its colours from the current
// palette.
void SettingsView::_restyle() {
    const ThemeData d = currentPalette().toThemeData();
    for (const auto& [button, glyph] : std::as_const(_icons)) {
        const bool filled = button->property("variant").toString() == QLatin1String("filled");
        button->setIcon(icon(glyph, filled ? d.filledButtonForeground : d.outlinedButtonForeground,
                             kSettings.buttonGlyph));
    }
    _parental->restyle();
    _render();
}

// Takes finished text, so callers translate before calling.
void SettingsView::_toast(const QString& text) {
    _navigator->showSnack(text);
}

// The message names what was copied by its label and does not repeat the value.
void SettingsView::_copy(const QString& label, const QString& value) {
    QGuiApplication::clipboard()->setText(value);
    _toast(Strings::of().f(QStringLiteral("settings.copied"), label));
}

void SettingsView::_openContact() {
    const QString address = contactAddress();
    if (!platform::openInBrowser(address))
        _toast(Strings::of().f(QStringLiteral("settings.couldNotOpen"), withoutScheme(address)));
}

// Asks the question and gives the answer as a bool. The keys are taken by value because the
// coroutine and the function inside it still use them after the caller's temporaries are gone.
QCoro::Task<bool> SettingsView::_confirm(QString titleKey, QString messageKey) {
    // Everything confirmed here removes something for good.
    QCoro::Task<bool> asking = askToConfirm(*_navigator, [titleKey, messageKey](const Strings& s) {
        return ConfirmRequest{s.t(titleKey), s.t(messageKey), s.t(QStringLiteral("common.cancel")),
                              s.t(QStringLiteral("common.clear")), true};
    });
    co_return co_await std::move(asking);
}

// Loads the library again from whichever source is in use, then reports the outcome and refreshes
// the guides. `ran` and `failed` are separate, because a reload cut short by a change of session
// is neither a success nor an error and gets no message.
QCoro::Task<void> SettingsView::_reload() {
    QPointer<SettingsView> self(this);
    AppState* state = _state;
    // Remembered before the first wait, so that a switch of profile or a sign-out in the meantime
    // can be noticed afterwards.
    const quint64 session = state->sessionCounter();
    const bool m3u = !state->client() && state->m3uMode();
    // Set before the redraw, which disables the button through it. It is cleared after the try
    // block, so a failed load gives the button back too.
    _reloading = true;
    _render();
    bool ran = false;
    bool failed = false;
    try {
        if (m3u) {
            // An M3U playlist reloads from its own address.
            QCoro::Task<QList<Profile>> listing = state->listProfiles();
            // The address belongs to the profile, so the profiles are fetched and the one in use
            // is picked by its id. If none matches, nothing is loaded and no message appears.
            const QList<Profile> profiles = co_await std::move(listing);
            for (const Profile& profile : profiles) {
                if (profile.id != state->profileId())
                    continue;
                QCoro::Task<void> loading = state->loadM3uUrl(profile.host);
                co_await std::move(loading);
                ran = true;
            }
        } else if (state->client()) {
            QCoro::Task<void> loading = state->reloadLibrary();
            co_await std::move(loading);
            // A switch or sign-out during the reload ends it without a library to speak of.
            ran = state->sessionCounter() == session;
        }
    } catch (...) {
        // Only noted here; the message waits until the view is known to exist and the button has
        // been freed.
        failed = true;
    }
    if (!self)
        co_return;
    _reloading = false;
    _render();
    if (failed) {
        // For a playlist the state's own error text is shown if there is one, otherwise the
        // general message.
        const std::optional<QString>& error = state->error();
        _toast(m3u && error ? *error : Strings::of().t(QStringLiteral("settings.reloadFailed")));
    } else if (ran) {
        _toast(Strings::of().t(QStringLiteral("settings.libraryReloaded")));
    }
    // A reload reads the programme guides again too, whatever their age.
    if (ran && state->sessionCounter() == session)
        runDetached(state->refreshGuides(true));
}

// Clears the watching progress of films or of series once the user agrees. `kind` is taken by
// value, since it is needed again after the first wait.
QCoro::Task<void> SettingsView::_clearHistory(QString kind) {
    QPointer<SettingsView> self(this);
    const bool movies = kind == QLatin1String("movie");
    QCoro::Task<bool> asking =
        _confirm(movies ? QStringLiteral("settings.clearMovies") : QStringLiteral("settings.clearSeries"),
                 movies ? QStringLiteral("settings.clearMoviesMsg") : QStringLiteral("settings.clearSeriesMsg"));
    const bool yes = co_await std::move(asking);
    // The view is tested along with the answer, as the screen may have closed while the question
    // stood open, and _state below is one of its members.
    if (!yes || !self)
        co_return;
    QCoro::Task<void> clearing = _state->clearProgressKind(kind);
    co_await std::move(clearing);
    // A second test, for the second wait: the clearing is complete by now, and only the message is
    // left out if the view is gone.
    if (self)
        _toast(Strings::of().t(movies ? QStringLiteral("settings.moviesCleared") : QStringLiteral("settings.seriesCleared")));
}

QCoro::Task<void> SettingsView::_clearFavorites() {
    QPointer<SettingsView> self(this);
    QCoro::Task<bool> asking = _confirm(QStringLiteral("settings.clearFavorites"), QStringLiteral("settings.clearFavoritesMsg"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    QCoro::Task<void> clearing = _state->clearFavorites();
    co_await std::move(clearing);
    if (self)
        _toast(Strings::of().t(QStringLiteral("settings.favoritesCleared")));
}

// Empties the picture caches and the film database's stored answers after a confirmation.
// Settings, history and favourites are left alone.
QCoro::Task<void> SettingsView::_clearCache() {
    QPointer<SettingsView> self(this);
    QCoro::Task<bool> asking = _confirm(QStringLiteral("settings.clearCache"), QStringLiteral("settings.clearCacheMsg"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // Decoded pictures first (the shown ones load again), then the film database's answers.
    QPixmapCache::clear();
    ImageLoader::instance().clear();
    QCoro::Task<void> clearing = TmdbClient::clearCaches();
    co_await std::move(clearing);
    if (self)
        _toast(Strings::of().t(QStringLiteral("settings.cacheCleared")));
}

QCoro::Task<void> SettingsView::_openHideCategories() {
    QPointer<SettingsView> self(this);
    // The dialog gets the category names from the last count in _renderCategories, so it matches
    // the library the screen is showing.
    QCoro::Task<int> showing = _navigator->showDialog(new HideCategoriesDialog(_liveGroups, _vodGroups, _settings));
    co_await std::move(showing);
    if (self)
        _render();
}

// The dialog checks and stores the key itself, so this only redraws the row. The message depends
// on the result: cancelling redraws in silence.
QCoro::Task<void> SettingsView::_setFilmKey() {
    QPointer<SettingsView> self(this);
    QCoro::Task<int> showing = _navigator->showDialog(new FilmKeyDialog(_settings));
    const int result = co_await std::move(showing);
    if (!self)
        co_return;
    _render();
    if (result == QDialog::Accepted)
        _toast(Strings::of().t(QStringLiteral("settings.tmdbSaved")));
}

QCoro::Task<void> SettingsView::_removeFilmKey() {
    QPointer<SettingsView> self(this);
    Settings* settings = _settings;
    QCoro::Task<bool> asking = _confirm(QStringLiteral("settings.tmdbRemoveKey"), QStringLiteral("settings.tmdbRemoveMsg"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // Both places are cleared, matching the two that FilmKeyDialog fills. Clearing Settings alone
    // would leave the old key in use until Config was set again.
    settings->setTmdbApiKey(QString());
    Config::setViewerTmdbKey(QString());
    _render();
    _toast(Strings::of().t(QStringLiteral("settings.tmdbRemoved")));
}
