/*
 * Builds the sign-in card and runs the two ways of signing in, through a playlist the panel lists
 * or through the add form. The constructor creates the sections once; after that _render works out
 * what is visible, enabled and shown as text from a few members and from AppState. The first show
 * event starts _open, which registers the device, fetches the playlists, builds the rows and
 * places the focus. Both sign-in paths end in _attempt, which owns the busy flag and the choice of
 * error message. The coroutines that touch the view after a wait hold a QPointer to it, because
 * the view may be destroyed meanwhile.
 */
#include "views/login_view.h"

#include "widgets/brand.h"
#include "widgets/elided_label.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/i18n/strings.h"
#include "core/platform/platform.h"
#include "core/platform/settings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/language_picker.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Measures, colours and text looks that the card's layout and painting read through kLogin. The
// card is 440 wide with a padding of 28 on both sides, which leaves 440 - 56 = 384 for its
// contents.
struct LoginStyle {
    int cardWidth = 440;
    int cardPadding = 28;
    int outerMargin = 24;
    int sectionGap = 16;
    int fieldGap = 6;
    int headerIcon = 40;
    int headerFallbackGlyph = 28;
    int loadingSpinner = 24;
    double loadingStroke = 3.0;
    int buttonGlyph = 18;
    int noticeGlyph = 18;
    QColor error = rgbHex(0xFF8087);
    QColor notice = rgbHex(0xF59E0B);
    double welcomeFill = 0.10;
    double welcomeBorder = 0.35;
    TextLook title{18, QFont::Bold};
    TextLook heading{15, QFont::DemiBold};
    TextLook body{13.5, QFont::Normal};
    TextLook small{12, QFont::Normal, TextTone::muted};
    TextLook fieldLabel{12.5, QFont::Medium, TextTone::muted};
};
constexpr LoginStyle kLogin{};

// A missing key, a null or a number all give an empty string, so callers need only isEmpty() to
// choose a fallback.
QString textOf(const QJsonObject& item, const char* key) {
    const QJsonValue value = item.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A tinted box in the accent colour.
class WelcomeBox : public QFrame {
public:
    explicit WelcomeBox(QWidget* parent) : QFrame(parent) {}

protected:
    // The accent is read on each paint, so a repaint after a theme change picks up the new colour
    // without any stored state.
    void paintEvent(QPaintEvent*) override {
        const QColor accent = currentPalette().accent;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(accent, kLogin.welcomeBorder), 1));
        painter.setBrush(withOpacity(accent, kLogin.welcomeFill));
        // The half-pixel inset puts the 1 wide pen on pixel centres; without it the outline would
        // straddle the widget's edge and be partly cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadius.card,
                                tokens::kRadius.card);
    }
};

QLabel* makeLabel(const TextLook& look, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(parent);
    setTextLook(label, look);
    label->setWordWrap(wrap);
    return label;
}

// The card title shares a fixed-width row with the language pill, and wide system fonts or long
// language names leave it short of room: it first gives up a little size, then elides.
class FittedTitle : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;

protected:
    // Only the painted font shrinks. The widget's own font stays as it is, so each paint starts
    // again from full size and the title grows back when there is room.
    void paintEvent(QPaintEvent*) override {
        static constexpr double kSmallest = 0.8;
        static constexpr double kStep = 0.97;
        QFont f = font();
        const int room = contentsRect().width();
        // Text looks may be set in pixels or in points.
        const bool pixels = f.pointSizeF() <= 0;
        const double size = pixels ? f.pixelSize() : f.pointSizeF();
        // The width is measured before each step, so a title that fits keeps its full size. Each
        // size comes from the original one, not from the last, so rounding does not add up. The
        // last factor used is 0.97 to the seventh power, about 0.808, as the eighth falls below
        // 0.8: 18 points go down to about 14.5 at the least.
        for (double k = kStep; QFontMetrics(f).horizontalAdvance(text()) > room && k >= kSmallest; k *= kStep) {
            if (pixels)
                f.setPixelSize(std::max(1, int(size * k)));
            else
                f.setPointSizeF(size * k);
        }
        QPainter painter(this);
        painter.setFont(f);
        painter.setPen(palette().color(foregroundRole()));
        // Painting by hand must mirror left and right itself for right-to-left layouts.
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        // Eliding uses the font the loop ended with, so the text is cut only if it is still too
        // wide at that size.
        painter.drawText(contentsRect(), int(align | Qt::AlignVCenter),
                         QFontMetrics(f).elidedText(text(), Qt::ElideRight, room));
    }
};

} // namespace

// Case is ignored when looking a status up, but an unknown word keeps the case it came in:
// "ACTIVE" is looked up as "active", while "Trial" is shown as "Trial" in the muted colour. A word
// added to accountStatusOf must be added to this list as well, or it will not get that far.
StatusPill statusBadgeFor(const QString& status) {
    const QString lower = status.toLower();
    static const QStringList known{QString(),
                                   QStringLiteral("active"),
                                   QStringLiteral("enabled"),
                                   QStringLiteral("expired"),
                                   QStringLiteral("blocked"),
                                   QStringLiteral("banned"),
                                   QStringLiteral("disabled")};
    if (!known.contains(lower))
        return {status, currentPalette().textMuted};
    return statusPill(accountStatusOf(lower));
}

// The item is copied into _item first, since the title, the second line and the status are all
// read from that copy.
PanelPlaylistRow::PanelPlaylistRow(const QJsonObject& item, QWidget* parent)
    : PlaylistRow(parent), _item(item) {
    setGlyph(glyph::playlistList);
    setName(title());
    setSecondLine(textOf(_item, "username"));
    setChevron(true);
    setAccessibleName(title());
    refresh();
}

// An entry without a name goes by its user name, the same fallback _existing applies when it signs
// in.
QString PanelPlaylistRow::title() const {
    const QString name = textOf(_item, "name");
    return name.isEmpty() ? textOf(_item, "username") : name;
}

// The badge is worked out anew from _item instead of being stored. LoginView::_render calls this
// for its rows, which covers language and theme changes too.
void PanelPlaylistRow::refresh() {
    setStatus(badge());
}

// Looks for the neighbour among the visible sibling rows on each key press, so the row needs no
// links to the others. Other keys, and arrows pressed with a modifier, go to the base class.
void PanelPlaylistRow::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step == 0 || event->modifiers() != Qt::NoModifier || !parentWidget()) {
        PlaylistRow::keyPressEvent(event);
        return;
    }
    QList<PanelPlaylistRow*> rows;
    for (PanelPlaylistRow* row : parentWidget()->findChildren<PanelPlaylistRow*>(Qt::FindDirectChildrenOnly))
        if (row->isVisible())
            rows.append(row);
    // The order of child objects need not be the order on screen, so the rows are sorted by their
    // vertical position before the neighbour is picked.
    std::sort(rows.begin(), rows.end(),
              [](const PanelPlaylistRow* a, const PanelPlaylistRow* b) { return a->y() < b->y(); });
    // There is no wrapping at the ends. On the last of three rows Down gives 2 + 1 = 3, which
    // equals the size, so the focus stays.
    const qsizetype next = rows.indexOf(this) + step;
    if (next >= 0 && next < rows.size())
        rows[next]->setFocus(Qt::TabFocusReason);
    // Accepted even when the focus did not move; otherwise the key would travel on to the parent
    // widgets and could scroll the area around the card.
    event->accept();
}

// The button is the spinner's parent and so deletes it. The spinner is not in a layout;
// resizeEvent places it.
BusyButton::BusyButton(QWidget* parent) : QPushButton(parent), _spinner(new CircularProgress(16, 2.0, this)) {
    _spinner->hide();
}

// The flag, the enabled state and the spinner change together here, so calling setEnabled or
// showing the spinner elsewhere would let them disagree.
void BusyButton::setBusy(bool busy) {
    _busy = busy;
    setEnabled(!busy);
    _spinner->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    const QSize s = _spinner->sizeHint();
    // Worked out for left-to-right, at the left edge and centred in height: a 40 high button with
    // a 16 high spinner puts it at (40 - 16) / 2 = 12. visualRect then mirrors it for
    // right-to-left layouts.
    const QRect place(tokens::kSpace.lg, (height() - s.height()) / 2, s.width(), s.height());
    _spinner->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
}

// Creates the sections in the order they appear on the card and gives them their texts and icons
// only at the end. Nothing is requested from the panel here; that waits for the first show.
LoginView::LoginView(AppState* state, Settings* settings, QWidget* parent)
    : QWidget(parent), _state(state), _settings(settings) {
    setObjectName(QStringLiteral("loginView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The page takes the size of the viewport, so the stretches around the card can centre it;
    // when the card is taller than the window, the area scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the card's controls; the area follows them, it is not a stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);

    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(kLogin.outerMargin, kLogin.outerMargin, kLogin.outerMargin, kLogin.outerMargin);
    pageColumn->addStretch(1);
    auto* card = new QFrame(page);
    card->setProperty("role", QStringLiteral("card"));
    card->setFixedWidth(kLogin.cardWidth);
    // Centred by a row of its own: a row asks the card's height for the card's own width, where a
    // column would ask it for the whole page width and get too few lines of wrapped text.
    auto* cardRow = new QHBoxLayout();
    cardRow->addStretch(1);
    cardRow->addWidget(card);
    cardRow->addStretch(1);
    pageColumn->addLayout(cardRow);
    pageColumn->addStretch(1);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kLogin.cardPadding, kLogin.cardPadding, kLogin.cardPadding, kLogin.cardPadding);
    column->setSpacing(kLogin.sectionGap);

    // 1. Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(tokens::kSpace.gap);
    header->addWidget(new BrandMark(kLogin.headerIcon, kLogin.headerFallbackGlyph, true, card));
    _title = new FittedTitle(QStringLiteral("Kestrova Player"), card);
    setTextLook(_title, kLogin.title);
    // Keeps the whole title readable when the painted one is elided.
    _title->setToolTip(_title->text());
    header->addWidget(_title, 1);
    _languagePill = new LanguagePillButton(settings, card);
    header->addWidget(_languagePill);
    column->addLayout(header);

    // 2. Waiting for the panel's list.
    _loading = new CircularProgress(kLogin.loadingSpinner, kLogin.loadingStroke, card);
    _loading->setObjectName(QStringLiteral("loginLoading"));
    column->addWidget(_loading, 0, Qt::AlignHCenter);

    // 3. The panel's playlists.
    _listSection = new QWidget(card);
    _listSection->setObjectName(QStringLiteral("loginPlaylists"));
    auto* listColumn = new QVBoxLayout(_listSection);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(tokens::kSpace.md);
    _listHeading = makeLabel(kLogin.heading, _listSection);
    listColumn->addWidget(_listHeading);
    // Stays empty until _fillRows adds the rows, and holds their place between the heading and the
    // button for adding another.
    _rowsLayout = new QVBoxLayout();
    _rowsLayout->setSpacing(tokens::kSpace.md);
    listColumn->addLayout(_rowsLayout);
    _addAnother = new QPushButton(_listSection);
    _addAnother->setObjectName(QStringLiteral("loginAddAnother"));
    listColumn->addWidget(_addAnother);
    connect(_addAnother, &QPushButton::clicked, this, [this]() { _showForm(true); });
    column->addWidget(_listSection);

    // 4. The add form.
    _formSection = new QWidget(card);
    _formSection->setObjectName(QStringLiteral("loginForm"));
    auto* form = new QVBoxLayout(_formSection);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(kLogin.fieldGap);
    _welcome = new WelcomeBox(_formSection);
    _welcome->setObjectName(QStringLiteral("loginWelcome"));
    auto* welcomeColumn = new QVBoxLayout(_welcome);
    welcomeColumn->setContentsMargins(tokens::kSpace.lg, tokens::kSpace.lg, tokens::kSpace.lg, tokens::kSpace.lg);
    welcomeColumn->setSpacing(tokens::kSpace.md);
    _welcomeHeading = makeLabel(kLogin.heading, _welcome);
    _intro = makeLabel(kLogin.body, _welcome, true);
    _noSubscription = makeLabel(kLogin.body, _welcome, true);
    welcomeColumn->addWidget(_welcomeHeading);
    welcomeColumn->addWidget(_intro);
    welcomeColumn->addWidget(_noSubscription);
    form->addWidget(_welcome);
    form->addSpacing(tokens::kSpace.md);
    _prompt = makeLabel(kLogin.body, _formSection, true);
    _prompt->setObjectName(QStringLiteral("loginPrompt"));
    form->addWidget(_prompt);
    form->addSpacing(tokens::kSpace.xs);
    // Label and field are taken as references to pointers, so each call sets two members of the
    // view. The buddy link ties a label to its field for keyboard shortcuts and assistive tools.
    auto addField = [&](QLabel*& label, QLineEdit*& field, const char* name) {
        label = makeLabel(kLogin.fieldLabel, _formSection);
        field = new QLineEdit(_formSection);
        field->setObjectName(QLatin1String(name));
        label->setBuddy(field);
        form->addWidget(label);
        form->addWidget(field);
        form->addSpacing(tokens::kSpace.xs);
    };
    addField(_nameLabel, _name, "loginName");
    addField(_usernameLabel, _username, "loginUsername");
    addField(_passwordLabel, _password, "loginPassword");
    _password->setEchoMode(QLineEdit::Password);
    // Passwords go through exactly as typed: no predictive or "smart" text.
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    _username->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Enter and the button share one slot, so the checks in submit cover both.
    connect(_password, &QLineEdit::returnPressed, this, &LoginView::submit);
    _submit = new BusyButton(_formSection);
    _submit->setObjectName(QStringLiteral("loginSubmit"));
    _submit->setProperty("variant", QStringLiteral("filled"));
    form->addSpacing(tokens::kSpace.md);
    form->addWidget(_submit);
    connect(_submit, &QPushButton::clicked, this, &LoginView::submit);
    _back = new QPushButton(_formSection);
    _back->setObjectName(QStringLiteral("loginBack"));
    _back->setProperty("variant", QStringLiteral("text"));
    form->addWidget(_back);
    connect(_back, &QPushButton::clicked, this, [this]() { _showForm(false); });
    column->addWidget(_formSection);

    // 5. The message.
    _error = new QLabel(card);
    _error->setObjectName(QStringLiteral("loginError"));
    // A refusal may quote the provider's own words.
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    // A label draws its text in the WindowText role, so changing that one colour in a copy of the
    // palette leaves the other roles alone.
    QPalette errorColours = _error->palette();
    errorColours.setColor(QPalette::WindowText, kLogin.error);
    _error->setPalette(errorColours);
    column->addWidget(_error);

    // 6. Contact and device id.
    auto* divider = new QFrame(card);
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);
    auto* contactRow = new QHBoxLayout();
    _contact = new QPushButton(card);
    _contact->setObjectName(QStringLiteral("loginContact"));
    _contact->setProperty("variant", QStringLiteral("text"));
    // The address is looked up at the click, so one that arrives with a later device registration
    // is used without connecting again.
    connect(_contact, &QPushButton::clicked, this, [this]() { platform::openInBrowser(contactAddress()); });
    contactRow->addWidget(_contact);
    _deviceId = new ElidedLabel(QString(), card);
    _deviceId->setObjectName(QStringLiteral("loginDeviceId"));
    _deviceId->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextLook(_deviceId, kLogin.small);
    contactRow->addWidget(_deviceId, 1);
    column->addLayout(contactRow);

    // 7. The unreachable notice.
    _unreachable = new QFrame(card);
    _unreachable->setObjectName(QStringLiteral("loginUnreachable"));
    auto* noticeRow = new QHBoxLayout(_unreachable);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    _unreachableIcon = new QLabel(_unreachable);
    _unreachableText = makeLabel(kLogin.body, _unreachable, true);
    _retryButton = new QPushButton(_unreachable);
    _retryButton->setObjectName(QStringLiteral("loginRetry"));
    _retryButton->setProperty("variant", QStringLiteral("text"));
    connect(_retryButton, &QPushButton::clicked, this, [this]() { runDetached(_retry()); });
    noticeRow->addWidget(_unreachableIcon);
    noticeRow->addWidget(_unreachableText, 1);
    noticeRow->addWidget(_retryButton);
    column->addWidget(_unreachable);

    // With the view as receiver, Qt drops this connection when the view is destroyed.
    connect(_state, &AppState::changed, this, &LoginView::_render);
    followLanguage(this, [this]() { _retranslate(); });
    followTheme(this, [this]() { _restyle(); });
    // These calls must come last: _retranslate and _restyle both end in _render, which uses
    // widgets from almost every section, and the member pointers have no value until they are
    // assigned above.
    _retranslate();
    _restyle();
    _render();
}

// The key comes before the text and is translated on each call, which is why _render alone is
// enough to show the message in a new language.
QString LoginView::formError() const {
    if (_errorKey)
        return Strings::of().t(*_errorKey);
    return _errorText.value_or(QString());
}

// The device's own support address wins; the configured one serves while no device is registered
// or its address is empty.
QString LoginView::contactAddress() const {
    const auto& device = _state->device();
    if (device && !device->supportUrl.isEmpty())
        return device->supportUrl;
    return Config::current().contactUrl;
}

// A widget can be shown many times, for example after being hidden and shown again. _started keeps
// the registration and the fetch to the first time.
void LoginView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    // After the first frame, so the screen shows before the panel answers.
    QTimer::singleShot(0, this, [this]() { runDetached(_open()); });
}

// First load: the device is registered before its playlists are requested. _loadingPlaylists stays
// true through both waits, so the spinner stays up until the list has arrived.
QCoro::Task<void> LoginView::_open() {
    QPointer<LoginView> self(this);
    AppState* state = _state;
    co_await state->registerDevice();
    // Needed after each wait. Once the view is gone, touching a member would be a use after free,
    // which is also why the state pointer is kept in a local variable.
    if (!self)
        co_return;
    QList<QJsonObject> list = co_await state->fetchPanelPlaylists();
    if (!self)
        co_return;
    _panelPlaylists = list;
    _loadingPlaylists = false;
    // With an empty list there is nothing to choose from, so the form opens at once.
    _showAddForm = _panelPlaylists.isEmpty();
    // The rows must exist before _render sets their state and before the first of them can take
    // the focus.
    _fillRows();
    _render();
    // The keyboard starts where the viewer would: the first playlist, or the first field.
    QWidget* focused = QApplication::focusWidget();
    // A focus already inside the view is left alone, so a viewer who has begun to use the card is
    // not interrupted.
    if (!focused || !isAncestorOf(focused)) {
        if (!_rows.isEmpty() && !_showAddForm)
            _rows.front()->setFocus(Qt::OtherFocusReason);
        else
            _name->setFocus(Qt::OtherFocusReason);
    }
}

// Repeats only the registration and then redraws, so the notice and the device id follow the new
// state. The list read by _open stays as it is.
QCoro::Task<void> LoginView::_retry() {
    QPointer<LoginView> self(this);
    co_await _state->registerDevice();
    if (self)
        _render();
}

void LoginView::submit() {
    // Enter can still arrive from the password field while a sign-in runs, because only the button
    // is disabled then.
    if (_busy)
        return;
    // Outer spaces are dropped from the name and the user name but not from the password. " Home "
    // becomes "Home", and a name of spaces alone becomes empty and is refused here without
    // starting a sign-in.
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        _setError(QStringLiteral("login.chooseName"));
        return;
    }
    runDetached(_add(name, _password->text(), _username->text().trimmed()));
}

// The arguments are taken by value so that the coroutine owns them; references could dangle once
// submit has returned and the sign-in is still waiting.
QCoro::Task<void> LoginView::_add(QString name, QString password, QString username) {
    // Named first: GCC destroys some temporaries of a co_await expression twice.
    QCoro::Task<void> attempt = _attempt(
        [name, password, username](AppState* state) { return state->addPlaylistAndLogin(name, password, username); },
        QStringLiteral("login.couldNotSignIn"));
    co_await std::move(attempt);
}

// One sign-in from either path: busy while it runs, then the state's own message or `fallbackKey`.
QCoro::Task<void> LoginView::_attempt(std::function<QCoro::Task<void>(AppState*)> signIn, QString fallbackKey) {
    QPointer<LoginView> self(this);
    AppState* state = _state;
    // Set before _setError, because that call renders: a single redraw then both removes the old
    // message and shows the busy state.
    _busy = true;
    _setError(std::nullopt);
    bool failed = false;
    try {
        // signIn is a by-value parameter and lives in this coroutine's frame, so what it captured
        // stays valid until the attempt is over.
        QCoro::Task<void> attempt = signIn(state);
        co_await std::move(attempt);
    } catch (...) {
        // Only noted here; the view has to be checked before a message can be put on it.
        failed = true;
    }
    if (!self)
        co_return;
    // The state's translatable key comes first, then its plain text, and the caller's key only
    // when it has neither, so a failed attempt does not end without a message.
    if (failed) {
        if (state->errorKey())
            _setError(state->errorKey());
        else if (state->error())
            _setError(std::nullopt, *state->error());
        else
            _setError(fallbackKey);
    }
    // Cleared on success and failure alike. _setError rendered while still busy, so this last
    // _render is what enables the rows and the button again.
    _busy = false;
    _render();
}

// Ignored while a sign-in runs, so clicking a second row cannot start another beside it.
void LoginView::signInTo(const QJsonObject& item) {
    if (_busy)
        return;
    runDetached(_existing(item));
}

// The item is copied because _fillRows may delete the row it came from during the wait. Fields
// missing from it are passed on as empty strings.
QCoro::Task<void> LoginView::_existing(QJsonObject item) {
    const QString username = textOf(item, "username");
    QString name = textOf(item, "name");
    if (name.isEmpty())
        name = username;
    const QString host = textOf(item, "host");
    const QString password = textOf(item, "password");
    QCoro::Task<void> attempt = _attempt(
        [host, name, password, username](AppState* state) {
            return state->loginToExisting(host, name, password, username);
        },
        QStringLiteral("login.couldNotSignInPlaylist"));
    co_await std::move(attempt);
}

// Both members are replaced each time. A key left from before would hide a new text, as formError
// looks at the key first; passing neither clears the message.
void LoginView::_setError(std::optional<QString> key, std::optional<QString> text) {
    _errorKey = std::move(key);
    _errorText = std::move(text);
    _render();
}

// A message belongs to the part it came from: switching between the list and the form drops it.
void LoginView::_showForm(bool show) {
    _showAddForm = show;
    _errorKey.reset();
    _errorText.reset();
    // Rendering comes first, so the section is on screen before one of its widgets is given the
    // focus.
    _render();
    if (show)
        _name->setFocus(Qt::OtherFocusReason);
    else if (!_rows.isEmpty())
        _rows.front()->setFocus(Qt::OtherFocusReason);
}

void LoginView::_fillRows() {
    // Deletion waits for the event loop, so a row that is still handling an event is not destroyed
    // under it. The list is cleared at once, so nothing here uses the old rows again.
    for (PanelPlaylistRow* row : std::as_const(_rows))
        row->deleteLater();
    _rows.clear();
    for (const QJsonObject& item : std::as_const(_panelPlaylists)) {
        auto* row = new PanelPlaylistRow(item, _listSection);
        // Capturing the row is sound because the connection ends when the row, its sender, is
        // destroyed.
        connect(row, &PanelPlaylistRow::clicked, this, [this, row]() { signInTo(row->item()); });
        _rowsLayout->addWidget(row);
        _rows.append(row);
    }
    // Made after the rest of the card, the rows are put back in reading order for Tab.
    QWidget* previous = _languagePill;
    // Chains neighbours in pairs: with rows A and B the order becomes language pill, A, B,
    // add-another button. Without rows the pill leads straight to the button.
    for (PanelPlaylistRow* row : std::as_const(_rows)) {
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
    QWidget::setTabOrder(previous, _addAnother);
}

// Can be called at any time, as it changes only widgets and not the members it reads. While
// loading only the spinner shows; with two playlists the list shows; opening the form then hides
// the list and offers the way back; with no playlists the form shows with the welcome box and no
// way back.
void LoginView::_render() {
    const Strings s = Strings::of();
    const bool hasList = !_panelPlaylists.isEmpty();
    _loading->setVisible(_loadingPlaylists);
    _listSection->setVisible(!_loadingPlaylists && hasList && !_showAddForm);
    for (PanelPlaylistRow* row : std::as_const(_rows)) {
        row->setEnabled(!_busy);
        row->refresh();
    }
    _formSection->setVisible(_showAddForm || (!hasList && !_loadingPlaylists));
    // This is also true during loading, but the box is inside the form section, which is hidden
    // then.
    _welcome->setVisible(!hasList);
    _prompt->setText(s.t(hasList ? QStringLiteral("login.addNew") : QStringLiteral("login.addPrompt")));
    _back->setVisible(hasList);
    _submit->setBusy(_busy);
    _submit->setText(s.t(_busy ? QStringLiteral("login.adding") : QStringLiteral("login.addPlaylist")));
    // The icon gives way while busy, when the spinner is shown at the leading edge of the button.
    // The colour is read here so that a theme change reaches it.
    _submit->setIcon(_busy ? QIcon() : icon(glyph::playlistAdd, currentPalette().toThemeData().filledButtonForeground,
                                            kLogin.buttonGlyph));
    const QString message = formError();
    _error->setText(message);
    _error->setVisible(!message.isEmpty());

    // There may be no device yet, for instance before registration ends; the id line is then
    // hidden instead of showing a label without an id.
    const auto& device = _state->device();
    const QString id = device ? device->deviceId : QString();
    _deviceId->setText(id.isEmpty() ? QString() : s.f(QStringLiteral("login.deviceIdShort"), id));
    _deviceId->setVisible(!id.isEmpty());
    // A known host is enough to keep the notice away: it needs both an unreachable panel and no
    // device with a host.
    const bool hostKnown = device && !device->host.isEmpty();
    _unreachable->setVisible(!_state->panelReachable() && !hostKnown);
}

// Sets the texts that depend on the language alone. The prompt, the main button, the error and the
// device id also depend on state, so the closing _render sets them.
void LoginView::_retranslate() {
    const Strings s = Strings::of();
    _listHeading->setText(s.t(QStringLiteral("login.yourPlaylists")));
    _addAnother->setText(s.t(QStringLiteral("login.addAnother")));
    _welcomeHeading->setText(s.t(QStringLiteral("login.welcome")));
    _intro->setText(s.t(QStringLiteral("login.intro")));
    _noSubscription->setText(s.t(QStringLiteral("login.noSubscription")));
    _nameLabel->setText(s.t(QStringLiteral("login.playlistName")));
    _usernameLabel->setText(s.t(QStringLiteral("login.username")));
    _passwordLabel->setText(s.t(QStringLiteral("login.password")));
    _name->setPlaceholderText(s.t(QStringLiteral("login.playlistName")));
    _username->setPlaceholderText(s.t(QStringLiteral("login.username")));
    _password->setPlaceholderText(s.t(QStringLiteral("login.password")));
    _back->setText(s.t(QStringLiteral("login.backToPlaylists")));
    _contact->setText(s.t(QStringLiteral("login.contact")));
    _unreachableText->setText(s.t(QStringLiteral("login.unreachable")));
    _retryButton->setText(s.t(QStringLiteral("common.retry")));
    _render();
}

// These images are made in a fixed colour and size, so they must be made again for a new theme.
// The final _render does the same for the main button and the status pills.
void LoginView::_restyle() {
    const AppPalette& p = currentPalette();
    _addAnother->setIcon(icon(glyph::add, p.toThemeData().outlinedButtonForeground, kLogin.buttonGlyph));
    _unreachableIcon->setPixmap(
        iconPixmap(glyph::warning, kLogin.notice, kLogin.noticeGlyph, devicePixelRatioF()));
    _render();
}
