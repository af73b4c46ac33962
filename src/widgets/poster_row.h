#pragma once

#include "theme/icons.h"
#include "widgets/painted_tiles.h"

#include <QAbstractListModel>

#include <optional>

// One poster tile: a picture above one or two lines of text.
struct PosterItem {
    QString name;
    QString subtitle;
    QString image;
    std::optional<double> progress; // a bar only above 0
    bool landscape = false;         // the picture shown whole instead of filling the box
    char32_t fallback = glyph::image;
};

// The dashboard's rows, the cast strip and the "More like this" strip: tiles of a fixed width whose
// picture keeps its height while the text under it decides the rest.
inline constexpr TileLook kDashboardRow{.tileWidth = 140,
                                        .pictureHeight = 166,
                                        .gap = 14,
                                        .subtitle = {10.5, QFont::Normal, TextTone::text, 0.55}};
inline constexpr TileLook kCastRow{.tileWidth = 92,
                                   .pictureHeight = 110,
                                   .gap = 14,
                                   .name = {12, QFont::DemiBold},
                                   .subtitle = {10.5, QFont::Normal, TextTone::text, 0.55},
                                   .centred = true};
inline constexpr TileLook kRecommendRow{.tileWidth = 120,
                                        .pictureHeight = 170,
                                        .gap = 14,
                                        .name = {12, QFont::DemiBold},
                                        .subtitle = {10.5, QFont::Normal, TextTone::text, 0.55},
                                        .nameLines = 2};

class PosterRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<PosterItem> items);
    const QList<PosterItem>& items() const { return _items; }
    int rowCount(const QModelIndex& parent = {}) const override;
    // The display role is the tile's name.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<PosterItem> _items;
};

// Poster tiles over a PosterRowModel, in a strip or a grid. The arrows, Home and End move the keyboard's
// tile, Enter or Space opens it; a click opens the tile under the mouse.
class PosterTiles : public PaintedTiles {
    Q_OBJECT
public:
    PosterTiles(TileFlow flow, const TileLook& look, QWidget* parent = nullptr);

    PosterRowModel* items() const { return _model; }
    void setItems(QList<PosterItem> items) { _model->setItems(std::move(items)); }
    int focusedRow() const { return currentRow(); }

protected:
    PosterPaint paintTile(QPainter& painter, int row, const QRect& tile, TileState state) override;
    QString pictureAt(int row) const override;
    double tileHeightFor(double width) const override;

private:
    double _textHeight(bool subtitles) const;

    PosterRowModel* _model;
};

// A strip of poster tiles.
class PosterRow : public PosterTiles {
    Q_OBJECT
public:
    explicit PosterRow(const TileLook& look = kDashboardRow, QWidget* parent = nullptr)
        : PosterTiles(TileFlow::strip, look, parent) {}
};
