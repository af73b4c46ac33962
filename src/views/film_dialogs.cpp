/*
 * Builds three dialogs that lead on from a film: its actions, a search of the catalogue for its
 * title, and a choice of videos. The actions dialog opens the search or the trailer; the search
 * hands a tapped hit to the play service; the video picker opens the chosen video in the browser.
 * Data for the next step is copied into locals before accept(), as the dialog may be gone
 * afterwards, and the coroutines touch only such copies after a wait. Texts that depend on the
 * language go through one helper that sets them again when it changes.
 */
#include "views/film_dialogs.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/rules/library_rules.h"
#include "core/platform/log.h"
#include "core/platform/platform.h"
#include "core/platform/settings.h"
#include "core/i18n/strings.h"
#include "core/tmdb/tmdb_client.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "widgets/navigator.h"
#include "widgets/play_service.h"
#include "widgets/poster_grid.h"
#include "widgets/poster_image.h"
#include "widgets/switch_toggle.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

struct FilmDialogStyle {
    QSize searchLimit{680, 640};
    QSize videoLimit{460, 520};
    int actionsWidth = 560;
    int padding = tokens::kSpace.lg;
    TextLook headerText{16, QFont::DemiBold};
    TextLook filmTitle{20, QFont::Bold};
    TextLook meta{13, QFont::Normal, TextTone::text, 0.6};
    TextLook overview{13.5};
    TextLook videoType{11, QFont::Normal, TextTone::text, 0.6};
    int iconSize = 20;
    QColor closeBackground{0, 0, 0, 115};
};
constexpr FilmDialogStyle kFilm{};

// Redoes `retranslate` now and after every change of language while `owner` lives.
void translated(QObject* owner, const std::function<void()>& retranslate) {
    // The function can run again for as long as owner lives, so what it captures must live at
    // least as long; the callers here capture the owner itself, with copies of what else they
    // need.
    followLanguage(owner, retranslate);
    retranslate();
}

void nameClose(QWidget* button) {
    translated(button, [button]() {
        const QString close = Strings::of().t(QStringLiteral("film.close"));
        button->setToolTip(close);
        button->setAccessibleName(close);
    });
}

QLabel* iconLabel(char32_t glyph, int size) {
    auto* label = new QLabel;
    label->setPixmap(icon(glyph, currentPalette().text, size).pixmap(size, size));
    return label;
}

// A picture 2 wide to 1 high with a round close button at its top right.
class WideHeader : public QWidget {
public:
    // Takes the picture over as a child. No layout is used, since the button lies on top of the
    // picture; resizeEvent places both.
    WideHeader(PosterImage* picture, QWidget* parent) : QWidget(parent), _picture(picture) {
        _picture->setParent(this);
        _close = new IconButton(glyph::close, this);
        _close->setObjectName(QStringLiteral("headerClose"));
        _close->setGlyphColor(Qt::white);
        nameClose(_close);
        _close->setStyleSheet(QStringLiteral("background: rgba(0,0,0,115); border-radius: %1px;")
                                  .arg(_close->sizeHint().height() / 2));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    IconButton* closeButton() const { return _close; }
    bool hasHeightForWidth() const override { return true; }
    // Half in whole numbers: 560 gives 280, 401 gives 200.
    int heightForWidth(int width) const override { return width / 2; }
    QSize sizeHint() const override { return {kFilm.actionsWidth, kFilm.actionsWidth / 2}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        _picture->setGeometry(rect());
        const QSize button = _close->sizeHint();
        const int inset = tokens::kSpace.md;
        // Placed by hand, so right to left must be mirrored here too; the button then sits at the
        // left inset.
        const int x = layoutDirection() == Qt::RightToLeft ? inset : width() - button.width() - inset;
        _close->setGeometry(x, inset, button.width(), button.height());
        _close->raise();
    }

private:
    PosterImage* _picture;
    IconButton* _close;
};

} // namespace

// Returns what openInBrowser reports; the callers that have a navigator show a snack on false, the
// video picker ignores it.
bool openTrailer(const QString& key) {
    return platform::openInBrowser(TmdbClient::youtubeUrl(key));
}

// ---- catalogue search

PlaylistSearchDialog::PlaylistSearchDialog(const QString& title, AppState* state, Navigator* navigator, QWidget* parent)
    : QDialog(parent), _state(state), _navigator(navigator), _header(new QLabel), _grid(new PosterGrid(kSearchGridLook)),
      _empty(new BrandedState(glyph::searchOff, QString())) {
    setObjectName(QStringLiteral("playlistSearch"));
    setMaximumSize(kFilm.searchLimit);
    // state must not be null here. The locked categories are read once, so a change of locks or of
    // the library while the dialog is open does not alter the hits.
    Settings* settings = state->settings();
    const QSet<QString> locked = library::lockedSet(settings->parentalPin(), settings->lockedCategories(), {});
    _hits = discovery::searchHits(state->library(), title, locked);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kFilm.padding, kFilm.padding, kFilm.padding, kFilm.padding);
    column->setSpacing(kFilm.padding);
    auto* header = new QHBoxLayout;
    header->addWidget(iconLabel(glyph::search, kFilm.iconSize));
    _header->setObjectName(QStringLiteral("searchHeader"));
    _header->setTextFormat(Qt::PlainText);
    setTextLook(_header, kFilm.headerText);
    // title is captured by value, because the constructor's reference may be gone when a later
    // language change runs this.
    translated(this, [this, title]() {
        const Strings s = Strings::of();
        const QString text = s.f(QStringLiteral("film.resultsFor"), title);
        _header->setText(text);
        _header->setToolTip(text);
        _empty->setTitle(s.t(QStringLiteral("film.notFound")));
        _empty->setMessage(s.t(QStringLiteral("film.notFoundMsg")));
    });
    _header->setMinimumWidth(0);
    // A long title must not widen the dialog: with Ignored the label takes the room that is left,
    // and the tooltip still gives the whole text.
    _header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(_header, 1);
    auto* close = new IconButton(glyph::close);
    close->setObjectName(QStringLiteral("searchClose"));
    nameClose(close);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    // One item per hit in the same order, so the row the grid reports is an index into _hits.
    QList<PosterItem> items;
    for (const Entry& hit : _hits)
        items.append({hit.name(), {}, hit.logo(), std::nullopt, false, glyph::image});
    _grid->setObjectName(QStringLiteral("searchGrid"));
    _grid->setItems(items);
    connect(_grid, &PosterGrid::tapped, this, [this](int row) {
        if (row >= 0 && row < _hits.size())
            runDetached(_play(_hits[row]));
    });
    column->addWidget(_grid, 1);
    column->addWidget(_empty, 1);
    // Comes after addWidget: showing a widget that has no parent yet would open it as a window of
    // its own. Exactly one of the two is shown.
    _grid->setVisible(!_hits.isEmpty());
    _empty->setVisible(_hits.isEmpty());
}

QSize PlaylistSearchDialog::sizeHint() const {
    return kFilm.searchLimit;
}

QCoro::Task<void> PlaylistSearchDialog::_play(Entry entry) {
    // The dialog goes first; a series' episodes are then picked over the same view.
    const PlayService service(_state, _navigator);
    // The service is built from the members beforehand; after accept() only the local service and
    // entry are used.
    accept();
    co_await service.play(std::move(entry));
}

// ---- video picker

VideoPickerDialog::VideoPickerDialog(QList<TmdbVideo> videos, QWidget* parent)
    : QDialog(parent), _videos(std::move(videos)), _list(new QListWidget) {
    setObjectName(QStringLiteral("videoPicker"));
    setMaximumSize(kFilm.videoLimit);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kFilm.padding, 0, kFilm.padding);
    column->setSpacing(tokens::kSpace.md);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(kFilm.padding, 0, kFilm.padding, 0);
    auto* title = new QLabel;
    translated(title, [title]() { title->setText(Strings::of().t(QStringLiteral("film.videos"))); });
    setTextLook(title, kFilm.headerText);
    header->addWidget(title, 1);
    auto* close = new IconButton(glyph::close);
    close->setObjectName(QStringLiteral("videoPickerClose"));
    nameClose(close);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);

    _list->setObjectName(QStringLiteral("videoList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setIconSize(QSize(kFilm.iconSize, kFilm.iconSize));
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _list->setSpacing(tokens::kSpace.xs);
    // Items follow the order of _videos and are not sorted, so a list row serves as an index into
    // it.
    for (const TmdbVideo& video : _videos) {
        const QString name = video.name.isEmpty() ? video.type : video.name;
        auto* item = new QListWidgetItem(icon(glyph::movies, currentPalette().accent, kFilm.iconSize),
                                         name + u'\n' + video.type);
        // Screen readers get the name alone, without the line break and type of the shown text.
        item->setData(Qt::AccessibleTextRole, name);
        _list->addItem(item);
    }
    const auto open = [this](QListWidgetItem* item) {
        const int row = _list->row(item);
        if (row < 0 || row >= _videos.size())
            return;
        // Copied before accept(), since the dialog and its _videos may be gone once it closes.
        const QString key = _videos[row].key;
        accept();
        // A browser that does not open shows nothing here.
        openTrailer(key);
    };
    connect(_list, &QListWidget::itemClicked, this, open);
    connect(_list, &QListWidget::itemActivated, this, open);
    // The first row is made current so that the keyboard has a place to start; an empty list has
    // none.
    if (_list->count() > 0)
        _list->setCurrentRow(0);
    column->addWidget(_list, 1);
}

QSize VideoPickerDialog::sizeHint() const {
    // Grows by 56 for each video up to the limit: 3 videos give 120 + 168 = 288, while 8 would
    // give 568 and are held at 520, so the list scrolls.
    return {kFilm.videoLimit.width(), std::min(kFilm.videoLimit.height(), 120 + 56 * int(_videos.size()))};
}

// ---- film actions

FilmActionsDialog::FilmActionsDialog(TmdbCredit film, std::shared_ptr<TmdbClient> tmdb, AppState* state,
                                     Navigator* navigator, QWidget* parent)
    : QDialog(parent), _film(std::move(film)), _tmdb(std::move(tmdb)), _state(state), _navigator(navigator),
      _meta(new QLabel), _find(new QPushButton), _trailer(new QPushButton) {
    setObjectName(QStringLiteral("filmActions"));
    setMaximumWidth(kFilm.actionsWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, and with no horizontal bar its texts wrap instead
    // of running out to the side; only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, kFilm.padding);
    column->setSpacing(tokens::kSpace.md);

    // The wide backdrop suits the 2 to 1 header; the poster stands in when there is none.
    _headerAddress = TmdbClient::image(_film.backdropPath.isEmpty() ? _film.posterPath : _film.backdropPath);
    auto* picture = new PosterImage(_headerAddress, PosterFit::cover, glyph::image);
    picture->setObjectName(QStringLiteral("filmHeaderImage"));
    auto* header = new WideHeader(picture, content);
    connect(header->closeButton(), &QAbstractButton::clicked, this, &QDialog::reject);
    column->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(kFilm.padding, tokens::kSpace.md, kFilm.padding, 0);
    body->setSpacing(tokens::kSpace.md);
    auto* title = new QLabel(_film.title);
    title->setObjectName(QStringLiteral("filmTitle"));
    title->setWordWrap(true);
    title->setTextFormat(Qt::PlainText);
    setTextLook(title, kFilm.filmTitle);
    body->addWidget(title);
    QStringList meta;
    if (!_film.year().isEmpty())
        meta.append(_film.year());
    if (const QString stars = discovery::fiveStarText(_film.voteAverage); !stars.isEmpty())
        meta.append(stars);
    _meta->setObjectName(QStringLiteral("filmMeta"));
    _meta->setTextFormat(Qt::PlainText);
    _meta->setText(meta.join(QStringLiteral("   ")));
    setTextLook(_meta, kFilm.meta);
    _meta->setVisible(!meta.isEmpty());
    body->addWidget(_meta);
    if (!_film.overview.isEmpty()) {
        auto* overview = new QLabel;
        overview->setObjectName(QStringLiteral("filmOverview"));
        overview->setWordWrap(true);
        overview->setTextFormat(Qt::RichText);
        // Rich text is needed for the line height, so the overview must be escaped: a < in it
        // would otherwise be read as the start of a tag, and the words after it could vanish.
        overview->setText(QStringLiteral("<p style=\"line-height:150%\">") + _film.overview.toHtmlEscaped() +
                          QStringLiteral("</p>"));
        setTextLook(overview, kFilm.overview);
        body->addWidget(overview);
    }
    auto* buttons = new QHBoxLayout;
    _find->setObjectName(QStringLiteral("findMovie"));
    _find->setProperty("variant", QStringLiteral("filled"));
    _find->setIcon(icon(glyph::search, currentPalette().toThemeData().filledButtonForeground, kFilm.iconSize));
    _trailer->setObjectName(QStringLiteral("watchTrailer"));
    _trailer->setIcon(icon(glyph::movies, currentPalette().text, kFilm.iconSize));
    translated(this, [this]() {
        const Strings s = Strings::of();
        _find->setText(s.t(QStringLiteral("film.findMovie")));
        _trailer->setText(s.t(QStringLiteral("film.watchTrailer")));
    });
    connect(_find, &QPushButton::clicked, this, &FilmActionsDialog::_findMovie);
    // The coroutine is detached, so the click returns at once and the dialog stays usable and can
    // be closed during the wait.
    connect(_trailer, &QPushButton::clicked, this, [this]() { runDetached(_watchTrailer()); });
    buttons->addWidget(_find);
    buttons->addWidget(_trailer);
    buttons->addStretch(1);
    body->addLayout(buttons);
    column->addLayout(body);
    column->addStretch(1);
}

QSize FilmActionsDialog::sizeHint() const {
    // At the width of 560 the header takes 280, which leaves 300 for title, text and buttons: 580
    // in all. A longer overview scrolls.
    return {kFilm.actionsWidth, kFilm.actionsWidth / 2 + 300};
}

void FilmActionsDialog::_findMovie() {
    // Locals hold what the next dialog needs, as this one may be deleted once accept() has closed
    // it. Accepting first means the search does not open on top of this dialog.
    Navigator* navigator = _navigator;
    AppState* state = _state;
    const QString title = _film.title;
    accept();
    runDetached(navigator->showDialog(new PlaylistSearchDialog(title, state, navigator)));
}

QCoro::Task<void> FilmActionsDialog::_watchTrailer() {
    QPointer<FilmActionsDialog> self(this);
    // Members are read before the wait only: the dialog may be closed while the key is fetched,
    // and the shared pointer keeps the client alive until then. The navigator is a plain pointer
    // and must outlive the wait.
    Navigator* navigator = _navigator;
    const std::shared_ptr<TmdbClient> tmdb = _tmdb;
    const std::optional<QString> key = co_await tmdb->movieTrailerKey(_film.id);
    // A missing key and a browser that does not open get different messages; on success the dialog
    // stays open.
    if (!key) {
        navigator->showSnack(Strings::of().t(QStringLiteral("detail.noTrailer")));
        co_return;
    }
    if (!openTrailer(*key))
        navigator->showSnack(Strings::of().t(QStringLiteral("detail.trailerFailed")));
}
