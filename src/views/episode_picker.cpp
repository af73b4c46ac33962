/*
 * Shows a series' episodes in a list and hands back the one picked. The constructor builds the
 * widgets and starts _load, which swaps the loader for either the error text or the list;
 * _loadTmdb then adds database data to the model one season at a time. The delegate draws each
 * merged row, with stills from ImageLoader. Each coroutine checks a QPointer after a wait before
 * it touches the dialog, which may be gone by then. The choice lies in a shared result that must
 * be filled before the dialog is accepted.
 */
#include "views/episode_picker.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/log.h"
#include "core/i18n/strings.h"
#include "core/tmdb/tmdb_client.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/clamped_label.h"
#include "widgets/image_loader.h"
#include "widgets/poster_image.h"
#include "widgets/switch_toggle.h"
#include "widgets/ui_kit.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

struct PickerStyle {
    QSize limit{720, 720};
    int padding = tokens::kSpace.lg;
    int rowGap = 8;
    int rowRadius = 12;
    int rowPadding = 10;
    QSize thumb{132, 76};
    int thumbRadius = 8;
    int playIcon = 26;
    int thumbPlayIcon = 28;
    TextLook title{18, QFont::Bold};
    TextLook name{14, QFont::DemiBold};
    TextLook facts{12, QFont::Normal, TextTone::text, 0.6};
    TextLook overview{12, QFont::Normal, TextTone::text, 0.7};
    double overviewLineHeight = 1.4;
};
constexpr PickerStyle kPicker{};

QFont fontOf(const TextLook& look) {
    return appFont(look.pointSize, look.weight);
}

} // namespace

// ---- model

void EpisodeListModel::setEpisodes(QList<Episode> episodes) {
    // The reset makes the view drop its indexes and read the rows anew. Decorations stay, as they
    // hang on keys and not on row numbers.
    beginResetModel();
    _episodes = std::move(episodes);
    endResetModel();
}

void EpisodeListModel::addDecorations(const QHash<QString, TmdbEpisode>& decorations) {
    for (auto it = decorations.cbegin(); it != decorations.cend(); ++it)
        _decorations.insert(it.key(), it.value());
    // Reports all rows as changed, since a key is not traced back to its row. The guard is needed
    // because an empty model has no first or last index.
    if (!_episodes.isEmpty())
        emit dataChanged(index(0), index(int(_episodes.size()) - 1));
}

// The merged row is built anew on each call and not kept, so new decorations show at the next
// paint. Callers must pass a row within the list.
discovery::EpisodeRow EpisodeListModel::rowAt(int row) const {
    return discovery::episodeRow(_episodes[row], _decorations);
}

// A list has no children, so a valid parent gives 0, as Qt's model rules ask.
int EpisodeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_episodes.size());
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _episodes.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rowAt(index.row()).name;
    return {};
}

// ---- delegate

//  +--------------------------------------------------------------+
//  | +---------+  name                                        (>) |   row: radius 12, padding 10
//  | |  still  |  S1·E2  ·  2008-01-27                            |   still 132 x 76
//  | +---------+  overview, two lines at most…                    |
//  +--------------------------------------------------------------+   8 to the next row
void EpisodeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The delegate needs rowAt, which the plain model interface lacks; through a proxy model the
    // cast would fail and nothing would be drawn.
    const auto* model = qobject_cast<const EpisodeListModel*>(index.model());
    if (!model)
        return;
    const discovery::EpisodeRow row = model->rowAt(index.row());
    const AppPalette& palette = currentPalette();
    const PickerStyle& s = kPicker;
    const Qt::LayoutDirection direction = option.direction;
    const bool rtl = direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The gap to the next row is part of the item's height and is left blank at the bottom: a row
    // 104 high gives a box of 96.
    const QRectF box = QRectF(option.rect).adjusted(0, 0, 0, -s.rowGap);
    const bool hot = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    painter->setPen(QPen(hot ? palette.accent : palette.outline, 1.0));
    painter->setBrush(palette.surface);
    // Half a pixel inwards puts the middle of the 1 wide pen on pixel centres; on the edge itself
    // the line would spread over two pixels.
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), s.rowRadius, s.rowRadius);

    const QRectF inner = box.adjusted(s.rowPadding, s.rowPadding, -s.rowPadding, -s.rowPadding);
    QRectF thumb(inner.topLeft(), QSizeF(s.thumb));
    if (rtl)
        thumb.moveRight(inner.right());
    QPainterPath clip;
    clip.addRoundedRect(thumb, s.thumbRadius, s.thumbRadius);
    // A second save, so that the rounded clip ends with the still and does not cut the icon and
    // texts drawn later.
    painter->save();
    painter->setClipPath(clip);
    if (!row.still.isEmpty()) {
        ImageLoader& loader = ImageLoader::instance();
        paintPoster(*painter, thumb, loader.peek(row.still), PosterFit::cover, glyph::play,
                    painter->device()->devicePixelRatioF(), loader.nowMs());
    } else {
        QColor fill = palette.surfaceRaised;
        fill.setAlphaF(0.4);
        painter->fillRect(thumb, fill);
        const QPixmap icon = cachedIconPixmap(glyph::play, palette.textMuted, s.thumbPlayIcon,
                                              painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(thumb.center().x() - s.thumbPlayIcon / 2.0, thumb.center().y() - s.thumbPlayIcon / 2.0),
                            icon);
    }
    painter->restore();

    const QPixmap play = cachedIconPixmap(glyph::play, palette.accent, s.playIcon, painter->device()->devicePixelRatioF());
    const double playX = rtl ? inner.left() : inner.right() - s.playIcon;
    painter->drawPixmap(QPointF(playX, inner.center().y() - s.playIcon / 2.0), play);

    // In a row 680 wide starting at 0, the still covers 10 to 142 and the icon starts at 644, so
    // text runs from 156 to 634. Right to left, the still covers 538 to 670 and text runs from 46
    // to 524: 478 wide both ways.
    const double textLeft = rtl ? inner.left() + s.playIcon + s.rowPadding : thumb.right() + s.rowPadding + 4;
    const double textRight = rtl ? thumb.left() - s.rowPadding - 4 : inner.right() - s.playIcon - s.rowPadding;
    const double width = std::max(0.0, textRight - textLeft);
    // Left is the leading side: the painter mirrors it right to left.
    const int align = int(Qt::AlignLeft | Qt::AlignTop);
    double y = inner.top();
    const QFont nameFont = fontOf(s.name);
    painter->setFont(nameFont);
    painter->setPen(textColor(palette, s.name));
    const double nameHeight = QFontMetricsF(nameFont).height();
    painter->drawText(QRectF(textLeft, y, width, nameHeight), align,
                      QFontMetricsF(nameFont).elidedText(row.name, Qt::ElideRight, width));
    y += nameHeight + 2;
    // y moves down only past lines that are drawn, so without facts the overview moves up to take
    // their place.
    if (!row.facts.isEmpty()) {
        const QFont factsFont = fontOf(s.facts);
        painter->setFont(factsFont);
        painter->setPen(textColor(palette, s.facts));
        const double h = QFontMetricsF(factsFont).height();
        painter->drawText(QRectF(textLeft, y, width, h), align,
                          QFontMetricsF(factsFont).elidedText(row.facts, Qt::ElideRight, width));
        y += h + 2;
    }
    if (!row.overview.isEmpty()) {
        const QFont overviewFont = fontOf(s.overview);
        painter->setPen(textColor(palette, s.overview));
        painter->setFont(overviewFont);
        paintClampedText(*painter, QRectF(textLeft, y, width, inner.bottom() - y), row.overview, overviewFont, 2,
                     s.overviewLineHeight, direction);
    }
    painter->restore();
}

// The height does not depend on the row's content: with the texts lower than the still it is 76 +
// 2 * 10 + 8 = 104. The 4 stands for the two gaps of 2 that paint leaves after the name and the
// facts.
QSize EpisodeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const PickerStyle& s = kPicker;
    const double text = QFontMetricsF(fontOf(s.name)).height() + QFontMetricsF(fontOf(s.facts)).height() + 4 +
                        2 * QFontMetricsF(fontOf(s.overview)).height() * s.overviewLineHeight;
    const int inner = int(std::ceil(std::max<double>(s.thumb.height(), text)));
    return {option.rect.width(), inner + 2 * s.rowPadding + s.rowGap};
}

// ---- dialog

EpisodePicker::EpisodePicker(Entry series, AppState* state, QWidget* parent)
    : QDialog(parent), _series(std::move(series)), _state(state), _tmdb(std::make_unique<TmdbClient>()),
      _body(new QStackedWidget(this)), _loader(new BrandedLoader(QString())),
      _error(new QLabel), _list(new QListView), _model(new EpisodeListModel(this)) {
    setObjectName(QStringLiteral("episodePicker"));
    setMaximumSize(kPicker.limit);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kPicker.padding, 0, 0);
    column->setSpacing(kPicker.padding / 2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kPicker.padding, 0, kPicker.padding, 0);
    auto* title = new QLabel(_series.name());
    title->setObjectName(QStringLiteral("episodePickerTitle"));
    setTextLook(title, kPicker.title);
    title->setTextFormat(Qt::PlainText);
    auto* close = new IconButton(glyph::close);
    _close = close;
    close->setObjectName(QStringLiteral("episodePickerClose"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(title, 1);
    header->addWidget(close);
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);

    _error->setObjectName(QStringLiteral("episodePickerError"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _list->setObjectName(QStringLiteral("episodeList"));
    _list->setModel(_model);
    _list->setItemDelegate(new EpisodeDelegate(_list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setMouseTracking(true);
    // Lets the view measure one row for all, which holds only as long as the delegate's sizeHint
    // ignores the content.
    _list->setUniformItemSizes(true);
    _list->setSpacing(0);
    _body->setContentsMargins(kPicker.padding, kPicker.padding / 2, kPicker.padding, 0);
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { _choose(index.row()); });
    connect(_list, &QListView::activated, this, [this](const QModelIndex& index) { _choose(index.row()); });
    // The whole viewport is repainted whichever picture arrived. qOverload picks the update
    // without arguments, and the connection ends with the viewport.
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, _list->viewport(), qOverload<>(&QWidget::update));
    _body->addWidget(_loader);
    _body->addWidget(_error);
    _body->addWidget(_list);
    column->addWidget(_body, 1);

    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
    // Comes last because the coroutine runs at once up to its first wait: with no active provider
    // it switches to the error page before the constructor returns.
    runDetached(_load());
}

// Runs on a language change and also from _load; the error text is set only once _failed is true.
void EpisodePicker::_retranslate() {
    const Strings s = Strings::of();
    _loader->setMessage(s.t(QStringLiteral("episodes.loading")));
    _close->setToolTip(s.t(QStringLiteral("episodes.close")));
    _close->setAccessibleName(_close->toolTip());
    if (_failed)
        _error->setText(s.t(QStringLiteral("episodes.loadFailed")));
}

EpisodePicker::~EpisodePicker() {
    // Ends what _loadTmdb registered with setWanted under this dialog's address; the loader is a
    // shared instance and not part of the dialog.
    ImageLoader::instance().release(this);
    _tmdb->close();
}

QSize EpisodePicker::sizeHint() const {
    return kPicker.limit;
}

QString EpisodePicker::errorText() const {
    return _body->currentWidget() == _error ? _error->text() : QString();
}

bool EpisodePicker::showsLoader() const {
    return _body->currentWidget() == _loader;
}

QCoro::Task<void> EpisodePicker::_load() {
    QPointer<EpisodePicker> self(this);
    const ProviderSession provider = _state ? _state->provider() : ProviderSession();
    QList<Episode> episodes;
    bool failed = !provider.active();
    if (!failed) {
        try {
            QCoro::Task<QList<Episode>> asking = provider.episodes(_series.seriesId());
            episodes = co_await std::move(asking);
        } catch (...) {
            Log::write(QStringLiteral("episodes unavailable: ") + crash::describe(std::current_exception()));
            failed = true;
        }
    }
    if (!self)
        co_return;
    if (failed) {
        // Must be set before _retranslate, which otherwise leaves the error label empty.
        _failed = true;
        _retranslate();
        _body->setCurrentWidget(_error);
        _decorationFinished = true;
        co_return;
    }
    _model->setEpisodes(episodes);
    _body->setCurrentWidget(_list);
    if (!episodes.isEmpty())
        _list->setCurrentIndex(_model->index(0));
    runDetached(_loadTmdb(episodes));
}

QCoro::Task<void> EpisodePicker::_loadTmdb(QList<Episode> episodes) {
    QPointer<EpisodePicker> self(this);
    const ProviderSession provider = _state->provider();
    QMap<QString, QString> info;
    try {
        QCoro::Task<QMap<QString, QString>> asking = provider.seriesInfo(_series.seriesId());
        info = co_await std::move(asking);
    } catch (...) {
        // Without the series info the database is not asked at all; the plain provider rows stay.
        if (self)
            _decorationFinished = true;
        co_return;
    }
    if (!self)
        co_return;
    // An id of 0 or below is no id: the series is searched by name, as the detail sheet does.
    std::optional<qint64> id = discovery::tmdbIdOf(info.value(QStringLiteral("tmdb_id")));
    if (!id) {
        id = co_await _tmdb->searchId(discovery::cleanTitle(_series.name()), true,
                                      discovery::leadingYear(info.value(QStringLiteral("year"))));
        if (!self)
            co_return;
    }
    if (!id) {
        _decorationFinished = true;
        co_return;
    }
    // Seasons are asked for one after another, and each answer goes into the rows before the next
    // season is asked for.
    for (const int season : discovery::seasonsOf(episodes)) {
        const QList<TmdbEpisode> found = co_await _tmdb->seasonEpisodes(*id, season);
        if (!self)
            co_return;
        QHash<QString, TmdbEpisode> decorations;
        // A database season number of 0 or below gives way to the season asked for: for season 2,
        // an answer with season 0 and episode 5 is stored under season 2, episode 5.
        for (const TmdbEpisode& t : found)
            decorations.insert(discovery::episodeKey(t.seasonNumber > 0 ? t.seasonNumber : season, t.episodeNumber), t);
        _model->addDecorations(decorations);
        // Stills of the rows in sight.
        QHash<QString, int> wanted;
        // Goes over the whole model, so the stills of earlier seasons stay in the list passed on.
        // Rows with the same address share one entry, asked for at twice the thumb width, 2 * 132
        // = 264.
        for (int row = 0; row < _model->rowCount(); ++row) {
            const QString still = _model->rowAt(row).still;
            if (!still.isEmpty())
                wanted.insert(still, kPicker.thumb.width() * 2);
        }
        ImageLoader::instance().setWanted(this, wanted);
    }
    _decorationFinished = true;
}

void EpisodePicker::_choose(int row) {
    if (row < 0 || row >= _model->episodes().size())
        return;
    *_result = _model->episodes()[row];
    // Comes after the result is written, so whoever reacts to the accepted dialog finds the
    // episode. Closing through reject leaves the result empty.
    accept();
}
