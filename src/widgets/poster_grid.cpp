#include "widgets/poster_grid.h"

#include "core/rules/library_rules.h"
#include "widgets/image_loader.h"
#include "widgets/poster_image.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace {

constexpr double kVeilOpacity = 0.38;
constexpr int kInfoIcon = 34;
constexpr double kBorderWidth = 1.5;

QFont fontOf(const TextLook& look) {
    return appFont(look.pointSize, look.weight);
}

} // namespace

PosterGridDelegate::PosterGridDelegate(const PosterGridLook& look, QObject* parent)
    : QStyledItemDelegate(parent), _look(look) {}

QSize PosterGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return _tile + QSize(_look.spacing, _look.spacing);
}

//  +---------+   tile: picture above the text, `spacing` to the next tile right and below
//  | picture |   picture height = tile height - text height
//  +---------+
//   name (1 or 2 lines)
//   subtitle
void PosterGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PosterRowModel*>(index.model());
    if (!model || index.row() >= model->items().size())
        return;
    const PosterItem& item = model->items()[index.row()];
    const AppPalette& palette = currentPalette();
    // The tile at the cell's left both ways: the spacing after it then falls between tiles, and right to
    // left the first tile keeps the page's margin.
    const QRectF tile(option.rect.topLeft(), QSizeF(_tile));
    const QFont nameFont = fontOf(_look.name);
    const QFont subtitleFont = fontOf(_look.subtitle);
    const double nameLine = QFontMetricsF(nameFont).height();
    const double subtitleLine = QFontMetricsF(subtitleFont).height();
    const double text = _look.textGap + nameLine * _look.nameLines + subtitleLine;
    const QRectF picture(tile.left(), tile.top(), tile.width(), std::max(0.0, tile.height() - text));
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & QStyle::State_HasFocus;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(picture, _look.radius, _look.radius);
    painter->save();
    painter->setClipPath(outline);
    ImageLoader& loader = ImageLoader::instance();
    paintPoster(*painter, picture, loader.peek(item.image), item.landscape ? PosterFit::contain : PosterFit::cover,
                item.fallback, painter->device()->devicePixelRatioF(), loader.nowMs());
    if (_look.hoverVeil && hovered) {
        painter->fillRect(picture, QColor(0, 0, 0, int(std::lround(255 * kVeilOpacity))));
        const QPixmap icon = cachedIconPixmap(glyph::info, Qt::white, kInfoIcon, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(picture.center().x() - kInfoIcon / 2.0, picture.center().y() - kInfoIcon / 2.0),
                            icon);
    }
    painter->restore();
    if ((_look.hoverVeil && hovered) || focused) {
        painter->setPen(QPen(palette.accent, kBorderWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(outline);
    }

    const QRectF nameBox(tile.left(), picture.bottom() + _look.textGap, tile.width(), nameLine * _look.nameLines);
    painter->setPen(textColor(palette, _look.name));
    drawCardText(*painter, nameBox, item.name, nameFont, option.direction, false, _look.nameLines);
    if (!item.subtitle.isEmpty()) {
        painter->setPen(textColor(palette, _look.subtitle));
        drawCardText(*painter, QRectF(tile.left(), nameBox.bottom(), tile.width(), subtitleLine), item.subtitle,
                     subtitleFont, option.direction, false, 1);
    }
    painter->restore();
}

PosterGrid::PosterGrid(const PosterGridLook& look, QWidget* parent)
    : QListView(parent), _look(look), _model(new PosterRowModel(this)), _delegate(new PosterGridDelegate(look, this)) {
    setViewMode(IconMode);
    setResizeMode(Adjust);
    setMovement(Static);
    setWrapping(true);
    setFlow(LeftToRight);
    setUniformItemSizes(true);
    setSelectionMode(SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setModel(_model);
    setItemDelegate(_delegate);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { emit tapped(index.row()); });
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, viewport(), qOverload<>(&QWidget::update));
    connect(_model, &QAbstractItemModel::modelReset, this, [this]() {
        _relayout();
        QTimer::singleShot(0, this, [this]() { _wantPictures(); });
    });
    _relayout();
}

PosterGrid::~PosterGrid() {
    ImageLoader::instance().release(this);
}

void PosterGrid::setItems(QList<PosterItem> items) {
    _model->setItems(std::move(items));
}

void PosterGrid::_relayout() {
    // Laid out for the width beside a scroll bar, shown or not: a bar that appears must not shrink the
    // tiles enough to make itself unnecessary, or it comes and goes for ever.
    const QScrollBar* bar = verticalScrollBar();
    const int barWidth = bar->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    const int available = std::max(1, viewport()->width() - barWidth);
    _columns = library::gridColumns(available - _look.spacing, _look.maxTileWidth, _look.spacing);
    // Each tile keeps `spacing` after it, so a full row fits the width.
    const int width = std::max(1, (available - _columns * _look.spacing) / _columns);
    const int height = int(std::lround(double(width) * _look.aspect.height() / _look.aspect.width()));
    _tile = QSize(width, height);
    _delegate->setTileSize(_tile);
    setGridSize(_tile + QSize(_look.spacing, _look.spacing));
    scheduleDelayedItemsLayout();
}

void PosterGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    _relayout();
    _wantPictures();
}

void PosterGrid::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    _wantPictures();
}

void PosterGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        emit tapped(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PosterGrid::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    _wantPictures();
}

void PosterGrid::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    ImageLoader::instance().release(this);
}

void PosterGrid::_wantPictures() {
    QHash<QString, int> wanted;
    if (isVisible()) {
        const QRect seen = viewport()->rect();
        const int width = library::decodeWidth(_tile.width(), devicePixelRatioF());
        for (int row = 0; row < count(); ++row) {
            const QString& image = _model->items()[row].image;
            if (library::isValidUrl(image) && visualRect(_model->index(row)).intersects(seen))
                wanted.insert(image, width);
        }
    }
    ImageLoader::instance().setWanted(this, wanted);
}
