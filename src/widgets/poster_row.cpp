/*
 * Keeps poster items in a list model and paints each as a rounded picture with text below.
 * PosterTiles creates the model, gives it to the base class and overrides the base's hooks for a
 * tile's height, picture address and painting. The height and the painting share one text measure,
 * so the picture and the lines under it fit the tile. Painting reads the item straight from the
 * model's list and returns the state of the picture to the caller.
 */
#include "widgets/poster_row.h"

#include "widgets/image_loader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kVeilIconSize = 34;

QFont fontOf(const TextLook& look) {
    return appFont(look.pointSize, look.weight);
}

} // namespace

// Replaces the whole list inside a model reset, so attached views drop their old indexes and ask
// for everything again. The list must change between the two calls, not outside them.
void PosterRowModel::setItems(QList<PosterItem> items) {
    beginResetModel();
    _items = std::move(items);
    endResetModel();
}

// A flat list: an item has no children, so a valid parent counts 0 rows.
int PosterRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant PosterRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return _items[index.row()].name;
    return {};
}

PosterTiles::PosterTiles(TileFlow flow, const TileLook& look, QWidget* parent)
    : PaintedTiles(flow, look, parent), _model(new PosterRowModel(this)) {
    setModel(_model);
}

// Adds the gap, the name lines and, on request, one subtitle line. With a gap of 8, two name lines
// of 18 and a subtitle of 15 this gives 59.
double PosterTiles::_textHeight(bool subtitles) const {
    const double name = QFontMetricsF(fontOf(look().name)).height() * look().nameLines;
    const double subtitle = subtitles ? QFontMetricsF(fontOf(look().subtitle)).height() : 0.0;
    return look().textGap + name + subtitle;
}

double PosterTiles::tileHeightFor(double width) const {
    if (look().pictureHeight <= 0)
        return PaintedTiles::tileHeightFor(width);
    // The subtitle line only when some tile has one.
    const QList<PosterItem>& items = _model->items();
    const bool subtitles =
        std::any_of(items.cbegin(), items.cend(), [](const PosterItem& item) { return !item.subtitle.isEmpty(); });
    // Rounded up so the last line is not cut: a picture of 166 with 38.4 of text gives a tile of
    // 205.
    return look().pictureHeight + std::ceil(_textHeight(subtitles));
}

// The row must exist; it is not checked here.
QString PosterTiles::pictureAt(int row) const {
    return _model->items()[row].image;
}

//  +-----------+   picture, rounded: `pictureHeight` high, or what the text leaves of the tile;
//  |  picture  |   the watched share on its bottom edge, the veil while hovered
//  +-----------+
//   name         textGap below, nameLines lines
//   subtitle
PosterPaint PosterTiles::paintTile(QPainter& painter, int row, const QRect& tile, TileState state) {
    const TileLook& l = look();
    const PosterItem& item = _model->items()[row];
    const AppPalette& palette = currentPalette();
    const QFont nameFont = fontOf(l.name);
    const QFont subtitleFont = fontOf(l.subtitle);
    const double nameLine = QFontMetricsF(nameFont).height();
    // Without a fixed picture height the subtitle's room is kept even for an item that has none,
    // so tiles of one size get pictures of one size. Text taller than the tile leaves 0, not a
    // negative height.
    const double pictureHeight =
        l.pictureHeight > 0 ? l.pictureHeight : std::max(0.0, tile.height() - _textHeight(true));
    const QRectF picture(tile.left(), tile.top(), tile.width(), pictureHeight);
    const bool veil = l.hoverIcon != 0 && state.hovered;
    const qreal dpr = devicePixelRatioF();
    const ImageLoader& loader = ImageLoader::instance();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(picture, l.radius, l.radius);
    // This inner save limits the rounded clip to the picture, veil and progress bar. It is
    // restored before the ring and the text, which would otherwise be clipped to the picture.
    painter.save();
    painter.setClipPath(outline);
    const PosterPaint shown = paintPoster(painter, picture, loader.peek(item.image),
                                          item.landscape ? PosterFit::contain : PosterFit::cover, item.fallback, dpr,
                                          loader.nowMs());
    if (veil)
        paintTileVeil(painter, picture, l.hoverIcon, kVeilIconSize, dpr);
    if (item.progress && *item.progress > 0)
        paintTileProgress(painter, picture, *item.progress, QColor(255, 255, 255, int(std::lround(255 * kTileMarks.lightTrackOpacity))));
    painter.restore();
    if (veil || state.current)
        paintTileRing(painter, picture, l.radius);

    const QRectF nameBox(tile.left(), picture.bottom() + l.textGap, tile.width(), nameLine * l.nameLines);
    painter.setPen(textColor(palette, l.name));
    drawCardText(painter, nameBox, item.name, nameFont, layoutDirection(), l.centred, l.nameLines);
    if (!item.subtitle.isEmpty()) {
        const QRectF subtitleBox(tile.left(), nameBox.bottom(), tile.width(), QFontMetricsF(subtitleFont).height());
        painter.setPen(textColor(palette, l.subtitle));
        drawCardText(painter, subtitleBox, item.subtitle, subtitleFont, layoutDirection(), l.centred, 1);
    }
    painter.restore();
    return shown;
}
