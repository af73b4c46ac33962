#pragma once

#include "widgets/poster_row.h"

#include <QListView>
#include <QStyledItemDelegate>

// Sizes of a grid of poster tiles: at most `maxTileWidth` wide, `spacing` apart both ways, each tile
// (picture and text) `aspect` wide to high.
struct PosterGridLook {
    int maxTileWidth = 160;
    int spacing = 16;
    QSize aspect{10, 17};
    int nameLines = 1;
    // A border in the accent colour and a dark veil with an info icon while the mouse is over a tile.
    bool hoverVeil = false;
    TextLook name{13, QFont::DemiBold};
    TextLook subtitle{11, QFont::Normal, TextTone::text, 0.55};
    int textGap = tokens::kSpace.sm;
    int radius = tokens::kRadius.card;
};
// The person page's films and the catalogue search's hits.
inline constexpr PosterGridLook kFilmGridLook{160, 16, {10, 17}, 1, true};
inline constexpr PosterGridLook kSearchGridLook{150, 14, {10, 17}, 2, false, {12, QFont::DemiBold}};

class PosterGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PosterGridDelegate(const PosterGridLook& look, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setTileSize(const QSize& size) { _tile = size; }

private:
    PosterGridLook _look;
    QSize _tile;
};

// A wrapping grid of poster tiles over a PosterRowModel. A click, Enter or Space opens a tile.
class PosterGrid : public QListView {
    Q_OBJECT
public:
    explicit PosterGrid(const PosterGridLook& look, QWidget* parent = nullptr);
    ~PosterGrid() override;

    void setItems(QList<PosterItem> items);
    PosterRowModel* items() const { return _model; }
    int count() const { return _model->rowCount(); }
    // Columns at the current width.
    int columns() const { return _columns; }
    QSize tileSize() const { return _tile; }

signals:
    void tapped(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _relayout();
    void _wantPictures();

    PosterGridLook _look;
    PosterRowModel* _model;
    PosterGridDelegate* _delegate;
    int _columns = 1;
    QSize _tile;
};
