/*
 * Shows the stored playlists as a column of cards and runs the dialogs that add, edit and delete
 * them. Data flows one way: _load() copies the profiles from the application state into _profiles,
 * and _render() picks the loader, empty or list page and pushes the current profile, its status
 * and its guide line into the cards. User actions are coroutines started with runDetached(); those
 * that add, edit, delete or sync then ask for a fresh list and leave the cards to _render(). The
 * view can be destroyed while one of them is suspended, so whatever touches it after an await
 * first tests a QPointer to it.
 */
#include "views/playlists_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/i18n/strings.h"
#include "core/platform/log.h"
#include "core/rules/playlists_rules.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "views/guide_sources_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/screen_header.h"
#include "widgets/switch_toggle.h"
#include "widgets/ui_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

struct PlaylistsStyle {
    // Used at both sides of the body and as the blank space under the last card.
    int margin = 24;
    int cardGap = 8;
    int busySpinner = 20;
    double busyStroke = 2.5;
};
constexpr PlaylistsStyle kPlaylists{};

constexpr QColor kErrorText = rgbHex(0xFF8087);

} // namespace

// ---- card

PlaylistCard::PlaylistCard(const Profile& row, QWidget* parent)
    : PlaylistRow(parent), _row(row), _guide(new IconButton(glyph::guide, this)),
      _edit(new IconButton(glyph::edit, this)), _delete(new IconButton(glyph::remove, this)) {
    setObjectName(QStringLiteral("playlistCard"));
    setAccessibleName(row.name);
    setName(row.name);
    setGlyph(row.type == ProfileType::m3u ? glyph::playlistList : glyph::liveTv);
    _guide->setObjectName(QStringLiteral("playlistGuide"));
    // A new card is not current until _render() says so, and _buttonsWidth() counts two buttons in
    // that state; the hidden guide button has to agree with it.
    _guide->hide();
    _edit->setObjectName(QStringLiteral("playlistEdit"));
    _delete->setObjectName(QStringLiteral("playlistDelete"));
    // Has to come after the names and buttons are set up: it ends in _show(), which writes the
    // second line and places all three buttons.
    retranslate();
}

qint64 PlaylistCard::profileId() const {
    return _row.id;
}

// For an M3U row QUrl::host() drops user info, port, path and query. It is empty when the stored
// text has no host part.
QString PlaylistCard::subtitle() const {
    // An M3U playlist has no user name; its address may carry credentials, so only the host shows.
    if (_row.type == ProfileType::m3u)
        return QUrl(_row.host).host();
    return _row.username;
}

// _render() calls this on each card with the same pill, and a card that is not current throws the
// pill away. The current card takes neither the hand cursor nor the keyboard focus, because a
// click on it does nothing.
void PlaylistCard::setCurrent(bool current, std::optional<StatusPill> pill) {
    _current = current;
    _pill = current ? std::move(pill) : std::nullopt;
    setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(current ? Qt::NoFocus : Qt::StrongFocus);
    _guide->setVisible(current);
    // The guide line belongs to the current card only. It has to be cleared before _show(), or the
    // second line would still carry it after a switch to another playlist.
    if (!current)
        _guideLine.clear();
    _show();
}

// _render() repeats the same line on many signals; the early return spares the card a second
// layout right after the one setCurrent() did.
void PlaylistCard::setGuideLine(const QString& line) {
    if (line == _guideLine)
        return;
    _guideLine = line;
    setToolTip(line);
    _show();
}

void PlaylistCard::retranslate() {
    const Strings s = Strings::of();
    _guide->setToolTip(s.t(QStringLiteral("pl.guide")));
    _guide->setAccessibleName(s.t(QStringLiteral("pl.guide")));
    _edit->setToolTip(s.t(QStringLiteral("common.edit")));
    _edit->setAccessibleName(s.t(QStringLiteral("common.edit")));
    _delete->setToolTip(s.t(QStringLiteral("common.delete")));
    _delete->setAccessibleName(s.t(QStringLiteral("common.delete")));
    _show();
}

// Pushes the card's fields into the base row: highlight, second line, status and the width kept
// for the buttons. Whatever changes one of these fields must end here, since nothing else carries
// it to the screen.
void PlaylistCard::_show() {
    setHighlighted(_current);
    setSecondLine(_guideLine.isEmpty() ? subtitle() : subtitle() + QStringLiteral("  \u00B7  ") + _guideLine);
    if (!_current)
        setStatus(std::nullopt);
    else if (_pill)
        setStatus(_pill);
    else
        setStatus(StatusPill{Strings::of().t(QStringLiteral("status.active")), QColor()}, true);
    // The width depends on _current, so it is handed over again on each call, and before the
    // buttons are placed, because resizeEvent() reads endRect().
    setEndWidth(_buttonsWidth());
    // The buttons must move when their number changes, even though the card keeps its size. A null
    // event works only as long as the override leaves its parameter unused.
    resizeEvent(nullptr);
}

// Counts the guide button only on the current card and takes the edit button's width for all. With
// buttons 32 wide and a gap of 4, the current card needs 3 * 32 + 2 * 4 = 104 and any other 2 * 32
// + 4 = 68.
int PlaylistCard::_buttonsWidth() const {
    const int count = _current ? 3 : 2;
    return count * _edit->sizeHint().width() + (count - 1) * tokens::kSpace.xs;
}

// Places the buttons from the end of the row backwards: delete, edit, guide. The hidden guide
// button is placed too, so it takes the outermost slot and leaves no hole between the others.
void PlaylistCard::resizeEvent(QResizeEvent*) {
    const QSize button = _edit->sizeHint();
    const QRect end = endRect();
    const int top = (height() - button.height()) / 2;
    // QRect::right() is the last column inside the rectangle, hence the + 1. With right() at 299
    // and a width of 32 the button starts at 268 and covers 268 to 299; with a gap of 4 the edit
    // button then starts at 232.
    QRect deleteRect(end.right() + 1 - button.width(), top, button.width(), button.height());
    QRect editRect = deleteRect.translated(-button.width() - tokens::kSpace.xs, 0);
    QRect guideRect = editRect.translated(-button.width() - tokens::kSpace.xs, 0);
    // The rectangles are worked out for left-to-right reading; visualRect() mirrors them within
    // the card for right-to-left languages.
    _delete->setGeometry(QStyle::visualRect(layoutDirection(), rect(), deleteRect));
    _edit->setGeometry(QStyle::visualRect(layoutDirection(), rect(), editRect));
    _guide->setGeometry(QStyle::visualRect(layoutDirection(), rect(), guideRect));
}

// ---- add and edit dialog

PlaylistDialog::PlaylistDialog(Mode mode, const Profile& row, QWidget* parent)
    : DialogFrame(QString(), parent), _mode(mode) {
    // The four modes are two independent choices: `m3u` decides which fields exist, `edit` which
    // captions they get. Fields that are not built stay null, and the rest of the class tests
    // those pointers, not the mode.
    const bool m3u = mode == Mode::addM3u || mode == Mode::editM3u;
    const bool edit = mode == Mode::editXtream || mode == Mode::editM3u;
    // Kept as a key, not as text, so the title can be looked up again in another language.
    QString titleKey;
    switch (mode) {
    case Mode::addXtream:
        titleKey = QStringLiteral("pl.addPlaylist");
        break;
    case Mode::editXtream:
        titleKey = QStringLiteral("pl.editTitle");
        break;
    case Mode::addM3u:
        titleKey = QStringLiteral("pl.addM3u");
        break;
    case Mode::editM3u:
        titleKey = QStringLiteral("pl.editM3uTitle");
        break;
    }

    _name = addField(QString(), QStringLiteral("playlistName"));
    _name->setText(row.name);
    if (m3u) {
        _address = addField(QString(), QStringLiteral("playlistAddress"));
        _address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        _address->setText(row.host);
        _addressError = new QLabel(this);
        _addressError->setObjectName(QStringLiteral("playlistAddressError"));
        _addressError->setWordWrap(true);
        // QLabel paints its text with the WindowText role, so changing that one role in a copy of
        // the palette is enough.
        QPalette colours = _addressError->palette();
        colours.setColor(QPalette::WindowText, kErrorText);
        _addressError->setPalette(colours);
        body()->addWidget(_addressError);
    } else {
        _username = addField(QString(), QStringLiteral("playlistUsername"));
        _username->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        _username->setText(row.username);
        // Stays empty when editing too: the stored password is not filled in, and _edit() takes an
        // empty field to mean that it is kept.
        _password = addField(QString(), QStringLiteral("playlistPassword"));
        _password->setEchoMode(QLineEdit::Password);
        // 8226 is U+2022, the bullet, as the masking character.
        _password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        // Passwords go through exactly as typed: no predictive or "smart" text.
        _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                       Qt::ImhNoAutoUppercase);
    }
    QPushButton* cancel = addCancelButton(QString());
    _main = addMainButton(QString());
    // Fields and buttons were created with empty texts and get them here. The key, the flag and
    // the button pointer are captured by value, because the constructor's locals are gone if the
    // lambda runs again.
    followTexts([this, titleKey, edit, cancel](const Strings& s) {
        setTitle(s.t(titleKey));
        // The same text goes to the visible caption and to the accessible name, so a screen reader
        // announces the field as it is labelled.
        const auto caption = [this](QLineEdit* field, const QString& text) {
            captionOf(field)->setText(text);
            field->setAccessibleName(text);
        };
        caption(_name, s.t(edit ? QStringLiteral("pl.name") : QStringLiteral("login.playlistName")));
        if (_address) {
            caption(_address, s.t(QStringLiteral("pl.address")));
            _address->setPlaceholderText(s.t(QStringLiteral("pl.addressHint")));
            _addressError->setText(s.t(QStringLiteral("pl.addressInvalid")));
        } else {
            caption(_username, s.t(QStringLiteral("login.username")));
            caption(_password, s.t(edit ? QStringLiteral("pl.passwordKeep") : QStringLiteral("login.password")));
        }
        cancel->setText(s.t(QStringLiteral("common.cancel")));
        _main->setText(s.t(edit ? QStringLiteral("common.save") : QStringLiteral("common.add")));
    });
    // Copies the fields into the shared form while they still exist; the coroutine that opened the
    // dialog reads the form after the dialog has closed. The texts are copied as typed and trimmed
    // by the reader, and fields this mode lacks become empty. Without an accept the form stays as
    // it was created, with every text empty.
    connect(this, &QDialog::accepted, this, [this]() {
        _form->name = _name->text();
        _form->username = _username ? _username->text() : QString();
        _form->password = _password ? _password->text() : QString();
        _form->address = _address ? _address->text() : QString();
    });
    if (m3u) {
        connect(_name, &QLineEdit::textChanged, this, &PlaylistDialog::_check);
        connect(_address, &QLineEdit::textChanged, this, &PlaylistDialog::_check);
    }
    // The fields were filled before the signals were connected, so the first check is made by
    // hand. An add dialog with an empty address thus opens with the main button disabled and the
    // error hidden.
    _check();
    setFocusProxy(_name);
}

// Leaves the provider modes alone, as they have no address field. An empty address disables the
// main button without an error; a filled but unusable one also shows the error; a good address
// with a blank name disables the button only. Blanks around the texts don't count, just as _edit()
// and _addM3u() trim them before use.
void PlaylistDialog::_check() {
    if (!_address)
        return;
    const QString address = _address->text().trimmed();
    const bool addressOk = isPlaylistAddress(address);
    _addressError->setVisible(!address.isEmpty() && !addressOk);
    _main->setEnabled(addressOk && !_name->text().trimmed().isEmpty());
}

// ---- screen

PlaylistsView::PlaylistsView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent)
    : QWidget(parent), _state(state), _settings(settings), _navigator(navigator) {
    setObjectName(QStringLiteral("playlistsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title and busy spinner, then the actions at the end.
    auto* header = new ScreenHeader(this);
    _title = header->title();
    _title->setObjectName(QStringLiteral("playlistsTitle"));
    _busy = new CircularProgress(kPlaylists.busySpinner, kPlaylists.busyStroke, this);
    _busy->setObjectName(QStringLiteral("playlistsBusy"));
    header->addBesideTitle(_busy);
    _syncButton = header->addAction(glyph::refresh);
    _syncButton->setObjectName(QStringLiteral("playlistsSync"));
    _addM3uButton = header->addAction(glyph::playlistList);
    _addM3uButton->setObjectName(QStringLiteral("playlistsAddM3u"));
    _addButton = header->addAction(glyph::add, true);
    _addButton->setObjectName(QStringLiteral("playlistsAdd"));
    column->addWidget(header);

    _stack = new QStackedWidget(this);
    _loader = new BrandedLoader(QString(), _stack);
    _loader->setObjectName(QStringLiteral("playlistsLoading"));
    _empty = new BrandedState(glyph::playlistList, QString(), QString(), nullptr, _stack);
    _empty->setObjectName(QStringLiteral("playlistsEmpty"));
    _scroll = new QScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("playlistsList"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Tab goes to the controls inside; the area follows them and is no stop of its own.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(_scroll);
    list->setAutoFillBackground(false);
    _cardsLayout = new QVBoxLayout(list);
    _cardsLayout->setContentsMargins(0, 0, 0, kPlaylists.margin);
    _cardsLayout->setSpacing(kPlaylists.cardGap);
    // The stretch stays the last item and pushes the cards to the top; _rebuildCards() relies on
    // it being there.
    _cardsLayout->addStretch(1);
    _scroll->setWidget(list);
    _stack->addWidget(_loader);
    _stack->addWidget(_empty);
    _stack->addWidget(_scroll);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(kPlaylists.margin, 0, kPlaylists.margin, 0);
    body->addWidget(_stack);
    column->addLayout(body, 1);

    connect(_syncButton, &QPushButton::clicked, this, [this]() { runDetached(_sync()); });
    connect(_addButton, &QPushButton::clicked, this, [this]() { runDetached(_addPlaylist()); });
    connect(_addM3uButton, &QPushButton::clicked, this, [this]() { runDetached(_addM3u()); });
    // The highlight follows a switch made anywhere; the list follows profiles recorded anywhere.
    connect(_state, &AppState::guideChanged, this, &PlaylistsView::_render);
    connect(_state, &AppState::guideProgressChanged, this, &PlaylistsView::_render);
    // Renders at once from the list already held, so a switch shows without waiting for storage,
    // and then asks for the list itself.
    connect(_state, &AppState::changed, this, [this]() {
        _render();
        _scheduleRefresh();
    });

    followLanguage(this, [this]() { _retranslate(); });
    // Also makes the first _render(): _pending is still true and there are no profiles, so the
    // loader shows until the load started below has ended. All widgets must exist by now.
    _retranslate();
    _refresh();
}

void PlaylistsView::_refresh() {
    runDetached(_load());
}

void PlaylistsView::_scheduleRefresh() {
    // A burst of announcements (a sign-in announces per section) asks for the list once.
    if (_refreshQueued)
        return;
    // Stands from the first request until the timer fires, so ten announcements in one burst still
    // make one load.
    _refreshQueued = true;
    // A zero timeout fires once control is back in the event loop. The flag drops before the load
    // starts, so a change announced during that load queues another. With `this` as context the
    // call is dropped if the view goes first.
    QTimer::singleShot(0, this, [this]() {
        _refreshQueued = false;
        _refresh();
    });
}

QCoro::Task<void> PlaylistsView::_load() {
    QPointer<PlaylistsView> self(this);
    // Each load takes the next number. If loads 5 and 6 overlap and 5 answers last, it finds
    // _generation at 6 and drops its rows.
    const int generation = ++_generation;
    QList<Profile> rows;
    try {
        rows = co_await _state->listProfiles();
    } catch (...) {
        // A failed list shows the empty state.
        rows.clear();
    }
    // A later refresh overtook this one: its answer is the newer.
    if (!self || generation != _generation)
        co_return;
    _profiles = rows;
    // Cleared after a failure as well, so the loader can't stay up for good. Later loads don't set
    // it again and leave the present page in view.
    _pending = false;
    _render();
}

// Empty as long as the state holds no account information; the current card then falls back to its
// own "active" text.
std::optional<StatusPill> PlaylistsView::_statusBadge() const {
    const auto& info = _state->authInfo();
    if (!info)
        return std::nullopt;
    return statusPill(accountStatusOf(info->status));
}

// Chooses the page and brings the cards up to date from the state. It loads nothing itself and
// rebuilds cards only when the list changed, so it can be tied to signals that fire often, such as
// guide progress.
void PlaylistsView::_render() {
    _busy->setVisible(_state->loading());
    if (_pending && _profiles.isEmpty()) {
        _stack->setCurrentWidget(_loader);
        return;
    }
    if (_profiles.isEmpty()) {
        _stack->setCurrentWidget(_empty);
        return;
    }
    // Each card holds a copy of its row, so a changed, added, removed or reordered profile needs
    // new cards. A mere change of the current profile or its status reuses them.
    if (_profiles != _shownProfiles)
        _rebuildCards();
    const std::optional<StatusPill> pill = _statusBadge();
    const QString guide =
        GuideSourcesDialog::summary(_state->guideSources(), _state->guideRefreshing(), _state->guideProgress());
    // as_const keeps the loop from detaching the list, which may be shared with a copy handed out
    // by cards().
    for (PlaylistCard* card : std::as_const(_cards)) {
        const bool current = card->profileId() == _state->profileId();
        card->setCurrent(current, pill);
        if (current)
            card->setGuideLine(guide);
    }
    _stack->setCurrentWidget(_scroll);
}

// Old cards go through deleteLater(), not delete: a rebuild may be set off from within a click on
// one of them, whose handler is then still running. They leave _cards at once, so later renders no
// longer update them.
void PlaylistsView::_rebuildCards() {
    for (PlaylistCard* card : std::as_const(_cards))
        card->deleteLater();
    _cards.clear();
    QWidget* list = _scroll->widget();
    for (const Profile& row : std::as_const(_profiles)) {
        auto* card = new PlaylistCard(row, list);
        // Each action takes the row it was built for; the card may be gone when the action ends.
        connect(card, &PlaylistCard::clicked, this, [this, card]() {
            // Asked at the time of the click, because the card may have become current since it
            // was built.
            if (!card->isCurrent())
                runDetached(_switch(card->row()));
        });
        connect(card->guideButton(), &IconButton::clicked, this, [this]() { runDetached(_showGuides()); });
        connect(card->editButton(), &IconButton::clicked, this, [this, row]() { runDetached(_edit(row)); });
        connect(card->deleteButton(), &IconButton::clicked, this, [this, row]() { runDetached(_delete(row)); });
        // count() - 1 is the place just before the stretch. Old cards awaiting deletion may still
        // be in the layout, which does no harm: with two of them and the stretch count() is 3, and
        // the new card goes in at index 2.
        _cardsLayout->insertWidget(_cardsLayout->count() - 1, card);
        _cards.append(card);
    }
    // Records what the cards now show; without it each render would rebuild them.
    _shownProfiles = _profiles;
}

// Touches nothing of the view after the await, so it needs no QPointer.
QCoro::Task<void> PlaylistsView::_showGuides() {
    co_await _navigator->showDialog(new GuideSourcesDialog(_state));
}

// Has to be called right after the failed call, before another action replaces the state's
// message. A message that is present but empty counts as none.
QString PlaylistsView::_failure(const QString& fallbackKey) const {
    if (_state->error() && !_state->error()->isEmpty())
        return *_state->error();
    return Strings::of().t(fallbackKey);
}

// Reloads the list and reports only when the state's sync ended without an exception. The handler
// uses nothing of the view, since the view has not been tested at that point.
QCoro::Task<void> PlaylistsView::_sync() {
    QPointer<PlaylistsView> self(this);
    Navigator* navigator = _navigator;
    try {
        QCoro::Task<QList<Profile>> syncing = _state->syncPanelPlaylists();
        co_await std::move(syncing);
    } catch (...) {
        // An unreachable panel is no failure here; anything else broke the sync, and nothing is claimed.
        Log::write(QStringLiteral("playlist sync failed: ") + crash::describe(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Only starts the load, so the message may appear before the new cards do.
    _refresh();
    navigator->showSnack(Strings::of().t(QStringLiteral("pl.synced")));
}

// Takes the row by value: the coroutine's frame keeps its own copy while the card that started it
// may be deleted by a rebuild. Success needs no step here, as the state's signals lead to
// _render(); only a refusal is reported.
QCoro::Task<void> PlaylistsView::_switch(Profile row) {
    QPointer<PlaylistsView> self(this);
    QCoro::Task<bool> switching = _state->switchProfile(row);
    const bool active = co_await std::move(switching);
    if (!active && self)
        _navigator->showSnack(Strings::of().t(QStringLiteral("pl.couldNotSwitch")));
}

// Nothing is deleted unless the answer is yes and the view is still there when it comes.
QCoro::Task<void> PlaylistsView::_delete(Profile row) {
    QPointer<PlaylistsView> self(this);
    const QString name = row.name;
    // Hands over a function that builds the question from given strings, not finished text. It
    // holds its own copy of the name.
    QCoro::Task<bool> asking = askToConfirm(*_navigator, [name](const Strings& s) {
        return ConfirmRequest{s.t(QStringLiteral("pl.deleteTitle")), s.f(QStringLiteral("pl.deleteMsg"), name),
                              s.t(QStringLiteral("common.cancel")), s.t(QStringLiteral("common.delete")), true};
    });
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    QCoro::Task<void> deleting = _state->deleteProfile(row.id);
    co_await std::move(deleting);
    if (self)
        _refresh();
}

QCoro::Task<void> PlaylistsView::_edit(Profile row) {
    QPointer<PlaylistsView> self(this);
    const bool m3u = row.type == ProfileType::m3u;
    auto* dialog =
        new PlaylistDialog(m3u ? PlaylistDialog::Mode::editM3u : PlaylistDialog::Mode::editXtream, row);
    // Fetched before the dialog is shown: once the await returns, the dialog may no longer be
    // asked for it.
    const std::shared_ptr<PlaylistForm> form = dialog->form();
    QCoro::Task<int> showing = _navigator->showDialog(dialog);
    const int result = co_await std::move(showing);
    if (result != QDialog::Accepted || !self)
        co_return;
    const qint64 id = row.id;
    AppState* state = _state;
    bool failed = false;
    try {
        if (m3u) {
            QCoro::Task<void> editing = state->editM3uPlaylist(id, form->name.trimmed(), form->address.trimmed());
            co_await std::move(editing);
        } else {
            // An empty field keeps the stored password; a typed one goes through with its blanks.
            const std::optional<QString> password =
                form->password.isEmpty() ? std::nullopt : std::optional<QString>(form->password);
            QCoro::Task<void> editing =
                state->editPlaylist(id, form->name.trimmed(), password, form->username.trimmed());
            co_await std::move(editing);
        }
    } catch (...) {
        // Only notes the failure. The message comes from _failure(), which reads the view, so the
        // view must be tested first.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        _navigator->showSnack(_failure(QStringLiteral("pl.couldNotUpdate")));
        co_return;
    }
    _refresh();
    _navigator->showSnack(Strings::of().t(QStringLiteral("pl.updated")));
}

// Opens the dialog, then adds the account and signs in through the state. The name and user name
// are trimmed, the password is passed on as typed, even when empty. Reading the form before
// looking at the result is fine, as it holds empty texts after a cancel.
QCoro::Task<void> PlaylistsView::_addPlaylist() {
    QPointer<PlaylistsView> self(this);
    auto* dialog = new PlaylistDialog(PlaylistDialog::Mode::addXtream);
    const std::shared_ptr<PlaylistForm> form = dialog->form();
    QCoro::Task<int> showing = _navigator->showDialog(dialog);
    const int result = co_await std::move(showing);
    const QString name = form->name.trimmed();
    const QString username = form->username.trimmed();
    // Without a name or user name the dialog just closes.
    if (result != QDialog::Accepted || name.isEmpty() || username.isEmpty() || !self)
        co_return;
    bool failed = false;
    try {
        QCoro::Task<void> adding = _state->addPlaylistAndLogin(name, form->password, username);
        co_await std::move(adding);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        _navigator->showSnack(_failure(QStringLiteral("pl.couldNotAdd")));
    else
        _refresh();
}

// Tests name and address again by the same rules as the dialog's _check(), so what reaches the
// state does not hang on the button alone.
QCoro::Task<void> PlaylistsView::_addM3u() {
    QPointer<PlaylistsView> self(this);
    auto* dialog = new PlaylistDialog(PlaylistDialog::Mode::addM3u);
    const std::shared_ptr<PlaylistForm> form = dialog->form();
    QCoro::Task<int> showing = _navigator->showDialog(dialog);
    const int result = co_await std::move(showing);
    const QString name = form->name.trimmed();
    const QString address = form->address.trimmed();
    if (result != QDialog::Accepted || name.isEmpty() || !isPlaylistAddress(address) || !self)
        co_return;
    bool failed = false;
    try {
        QCoro::Task<void> adding = _state->addM3uPlaylist(name, address);
        co_await std::move(adding);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        _navigator->showSnack(_failure(QStringLiteral("pl.couldNotAdd")));
    else
        _refresh();
}

void PlaylistsView::_retranslate() {
    const Strings s = Strings::of();
    _title->setText(s.t(QStringLiteral("pl.title")));
    _syncButton->setText(s.t(QStringLiteral("pl.syncNow")));
    _addM3uButton->setText(s.t(QStringLiteral("pl.addM3u")));
    _addButton->setText(s.t(QStringLiteral("pl.addPlaylist")));
    _loader->setMessage(s.t(QStringLiteral("pl.loading")));
    _empty->setTitle(s.t(QStringLiteral("pl.none")));
    _empty->setMessage(s.t(QStringLiteral("pl.noneMsg")));
    for (PlaylistCard* card : std::as_const(_cards))
        card->retranslate();
    // Comes last: the pill and the guide line are worked out by the view, not the cards, so they
    // have to be handed over again after a language change.
    _render();
}
