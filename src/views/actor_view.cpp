/*
 * Shows a page about one person in a stack that holds a loader, an empty state and the content.
 * The constructor builds the widgets once, shows the loader and starts _load, which fetches films
 * and personal details, stores both and clears _loading. _render then picks the stack page and
 * fills it from the stored members, so a new language or a new reference day needs only another
 * _render and no new request.
 */
#include "views/actor_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/i18n/strings.h"
#include "core/tmdb/tmdb_client.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "views/film_dialogs.h"
#include "widgets/clamped_label.h"
#include "widgets/navigator.h"
#include "widgets/poster_grid.h"
#include "widgets/poster_image.h"
#include "widgets/switch_toggle.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Sizes and text looks of the page. A look lists point size, weight, tone and opacity, so the
// facts line is 12.5 points in the text colour at 60 percent opacity.
struct ActorStyle {
    int padding = tokens::kSpace.xl;
    QSize photo{120, 160};
    int bioLines = 6;
    double bioLineHeight = 1.5;
    TextLook topTitle{18, QFont::DemiBold};
    TextLook name{24, QFont::Bold};
    TextLook facts{12.5, QFont::Normal, TextTone::text, 0.6};
    TextLook biography{13};
};
constexpr ActorStyle kActor{};

} // namespace

// The child widgets are created without a parent and get one when the layouts and the stack take
// them in. _load is started last because a QCoro task runs at once up to its first suspension, and
// its _render needs the widgets in place.
ActorView::ActorView(qint64 personId, QString name, QString profilePath, AppState* state, Navigator* navigator,
                     QWidget* parent)
    : QWidget(parent), _personId(personId), _name(std::move(name)), _profilePath(std::move(profilePath)),
      _state(state), _navigator(navigator), _tmdb(std::make_shared<TmdbClient>()), _today(QDate::currentDate()),
      _back(new IconButton(glyph::chevronLeft)), _body(new QStackedWidget), _loader(new BrandedLoader(QString())),
      _empty(new BrandedState(glyph::movies, QString())),
      _content(new QWidget), _bio(new QWidget), _photo(new PosterImage(QString(), PosterFit::cover, glyph::person)),
      _nameLabel(new QLabel), _facts(new QLabel), _biography(new ClampedLabel(kActor.bioLines, kActor.bioLineHeight)),
      _grid(new PosterGrid(kFilmGridLook)) {
    setObjectName(QStringLiteral("actorView"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Lets the page itself hold the keyboard focus, so that Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(tokens::kSpace.lg, tokens::kSpace.md, kActor.padding, tokens::kSpace.md);
    _back->setObjectName(QStringLiteral("actorBack"));
    connect(_back, &QAbstractButton::clicked, this, &ActorView::_close);
    auto* title = new QLabel(_name);
    title->setObjectName(QStringLiteral("actorTitle"));
    // QLabel would otherwise guess the format and could read a name that looks like markup as rich
    // text.
    title->setTextFormat(Qt::PlainText);
    setTextLook(title, kActor.topTitle);
    top->addWidget(_back);
    top->addWidget(title, 1);
    column->addLayout(top);

    auto* contentColumn = new QVBoxLayout(_content);
    contentColumn->setContentsMargins(0, tokens::kSpace.md, 0, 0);
    contentColumn->setSpacing(kActor.padding);
    auto* bioRow = new QHBoxLayout(_bio);
    bioRow->setContentsMargins(kActor.padding, 0, kActor.padding, 0);
    bioRow->setSpacing(kActor.padding);
    _photo->setObjectName(QStringLiteral("actorPhoto"));
    _photo->setFixedSize(kActor.photo);
    bioRow->addWidget(_photo, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(tokens::kSpace.sm);
    _nameLabel->setObjectName(QStringLiteral("actorName"));
    _nameLabel->setTextFormat(Qt::PlainText);
    _nameLabel->setWordWrap(true);
    setTextLook(_nameLabel, kActor.name);
    _facts->setObjectName(QStringLiteral("actorFacts"));
    _facts->setTextFormat(Qt::PlainText);
    _facts->setWordWrap(true);
    setTextLook(_facts, kActor.facts);
    _biography->setObjectName(QStringLiteral("actorBiography"));
    setTextLook(_biography, kActor.biography);
    text->addWidget(_nameLabel);
    text->addWidget(_facts);
    text->addWidget(_biography);
    text->addStretch(1);
    bioRow->addLayout(text, 1);
    contentColumn->addWidget(_bio);
    _grid->setObjectName(QStringLiteral("actorFilms"));
    auto* gridBox = new QHBoxLayout;
    gridBox->setContentsMargins(kActor.padding, 0, kActor.padding - kFilmGridLook.gap, 0);
    gridBox->addWidget(_grid);
    contentColumn->addLayout(gridBox, 1);
    connect(_grid, &PosterGrid::tapped, this, [this](int row) {
        // Grid rows match _films by index because _render adds one card per film in the same
        // order.
        if (row < 0 || row >= _films.size())
            return;
        runDetached(_navigator->showDialog(new FilmActionsDialog(_films[row], _tmdb, _state, _navigator)));
    });

    _body->addWidget(_loader);
    _body->addWidget(_empty);
    _body->addWidget(_content);
    column->addWidget(_body, 1);
    // The facts line is put together from translated texts, so it has to be rendered again. During
    // loading _load will do that when it ends.
    followLanguage(this, [this]() {
        _retranslate();
        if (!_loading)
            _render();
    });
    _retranslate();
    _render();
    runDetached(_load());
}

void ActorView::_retranslate() {
    const Strings s = Strings::of();
    _back->setToolTip(s.t(QStringLiteral("person.back")));
    _back->setAccessibleName(_back->toolTip());
    // Back points against the reading direction, so the chevron is mirrored in right-to-left
    // layouts.
    _back->setGlyph(layoutDirection() == Qt::RightToLeft ? glyph::chevronRight : glyph::chevronLeft);
    _loader->setMessage(s.t(QStringLiteral("person.loading")));
    _empty->setTitle(s.t(QStringLiteral("person.noFilms")));
    _empty->setMessage(s.t(QStringLiteral("person.noFilmsMsg")));
}

// _load holds its own share of the client, so letting go of the member may not destroy it; close
// is therefore called here explicitly.
ActorView::~ActorView() {
    _tmdb->close();
}

// Both requests start before the first await, so they run side by side: answers after 300 and 500
// ms are complete after about 500, not 800. The page may be closed during the wait, so between the
// awaits only locals are used, and members are touched only after the QPointer check. The local
// share keeps the client alive until then.
QCoro::Task<void> ActorView::_load() {
    QPointer<ActorView> self(this);
    const std::shared_ptr<TmdbClient> tmdb = _tmdb;
    QCoro::Task<QList<TmdbCredit>> filmsAsked = tmdb->personMovies(_personId);
    QCoro::Task<std::optional<TmdbPerson>> personAsked = tmdb->personDetails(_personId);
    const QList<TmdbCredit> films = co_await std::move(filmsAsked);
    const std::optional<TmdbPerson> person = co_await std::move(personAsked);
    if (!self)
        co_return;
    _films = films;
    _person = person;
    _loading = false;
    _render();
}

// Without films the empty state is shown even if the person is known. With films but no person,
// the photo and text block is hidden and the grid stands alone.
void ActorView::_render() {
    if (_loading) {
        _body->setCurrentWidget(_loader);
        return;
    }
    if (_films.isEmpty()) {
        _body->setCurrentWidget(_empty);
        return;
    }
    _body->setCurrentWidget(_content);
    _bio->setVisible(_person.has_value());
    if (_person) {
        // The details win where they are filled in; the path and the name given to the constructor
        // stand in for empty ones.
        const QString path = _person->profilePath.isEmpty() ? _profilePath : _person->profilePath;
        _photo->setAddress(TmdbClient::image(path));
        _nameLabel->setText(_person->name.isEmpty() ? _name : _person->name);
        const QString facts = discovery::personFacts(*_person, _today, Strings::of());
        _facts->setText(facts);
        _facts->setVisible(!facts.isEmpty());
        _biography->setText(_person->biography);
        _biography->setVisible(!_person->biography.isEmpty());
    }
    QList<PosterItem> items;
    for (const TmdbCredit& film : _films)
        items.append({film.title, film.year(), TmdbClient::image(film.posterPath), std::nullopt, false, glyph::image});
    _grid->setItems(items);
}

// Before the load ends the day is only stored, and the first full _render uses it.
void ActorView::setToday(const QDate& today) {
    _today = today;
    if (!_loading)
        _render();
}

bool ActorView::showsLoader() const {
    return _body->currentWidget() == _loader;
}

QString ActorView::nameText() const {
    // isHidden reads the block's own flag, so the answer does not depend on whether the page is on
    // screen.
    return _bio->isHidden() ? QString() : _nameLabel->text();
}

QString ActorView::factsText() const {
    return _bio->isHidden() || _facts->isHidden() ? QString() : _facts->text();
}

QString ActorView::photoAddress() const {
    return _photo->address();
}

QAbstractButton* ActorView::backButton() const {
    return _back;
}

void ActorView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _close();
        event->accept();
        return;
    }
    // The base class ignores the other keys, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

void ActorView::paintEvent(QPaintEvent*) {
    // A page of its own over whatever is below.
    QPainter painter(this);
    // The palette is read at each paint, so a repaint after a theme change takes the new
    // background without any stored colour.
    painter.fillRect(rect(), currentPalette().background);
}

// Reached from the back button's click and from a key event, so the page must not be destroyed on
// the spot: the sender is still running. Listeners of closed are called while the page is still
// whole.
void ActorView::_close() {
    emit closed();
    hide();
    deleteLater();
}
