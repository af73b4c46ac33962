#pragma once

#include "theme/app_theme.h"
#include "theme/tokens.h"
#include "widgets/poster_image.h"

#include <QAbstractItemView>
#include <QMargins>
#include <QRegion>
#include <QSet>
#include <QTimer>

class QPainter;

// How the tiles of a painted strip or grid sit and look. Every catalogue strip and grid takes one; what
// really differs between the screens' tiles is a field, the rest comes from the theme's tokens.
struct TileLook {
    // A strip's tiles are this wide; a grid's share the row, each at most this wide.
    int tileWidth = 180;
    // A tile's width to height. A strip with a `pictureHeight` grows with its text instead.
    QSize aspect{10, 17};
    int pictureHeight = 0;
    // Between tiles, both ways.
    int gap = 16;
    // Around the tiles, as seen on screen (not mirrored right to left).
    QMargins margins{tokens::kSpace.xl, 0, tokens::kSpace.xl, 0};
    // Poster tiles: the picture's corners, the text under it and the veil over a hovered picture.
    int radius = tokens::kRadius.card;
    TextLook name{13, QFont::DemiBold};
    TextLook subtitle{11, QFont::Normal, TextTone::text, 0.55};
    int nameLines = 1;
    bool centred = false;
    int textGap = tokens::kSpace.sm;
    char32_t hoverIcon = 0; // no veil
};

// The marks a tile's picture may carry, alike on every screen.
struct TileMarks {
    double ringWidth = 1.5;
    double veilOpacity = 0.38;
    int progressHeight = 4;
    double lightTrackOpacity = 0.24; // white under the bar of a picture without a veil
};
inline constexpr TileMarks kTileMarks{};

// The dark veil over a picture with an icon in its middle.
void paintTileVeil(QPainter& painter, const QRectF& picture, char32_t icon, int iconSize, qreal devicePixelRatio);
// The watched share along the picture's bottom edge, over a track of the given colour.
void paintTileProgress(QPainter& painter, const QRectF& picture, double progress, const QColor& track);
// The accent ring of a hovered or current tile, inside the picture's edge so no clip cuts it.
void paintTileRing(QPainter& painter, const QRectF& picture, double radius);

// One row that scrolls sideways, or rows that wrap and scroll down.
enum class TileFlow { strip, grid };

// Draws `text` in `box` at the leading side of the interface (or centred), while the text itself runs in
// its own direction, so a Latin name cut right to left keeps its ellipsis at its end. `lines` above 1 wrap.
void drawCardText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                  Qt::LayoutDirection interfaceDirection, bool centred, int lines);

// A painted strip or grid of tiles over a list model. Tiles are placed from their row number, so a view
// of 100k tiles costs what its visible tiles cost: no layout pass over the items, no widget per tile.
// It follows the hovered tile, the keyboard's current tile and taps, asks the picture loader for the
// pictures in sight only, and repaints while they load or fade in. A subclass paints one tile and names
// its picture; the model's display role names the tiles for a screen reader.
class PaintedTiles : public QAbstractItemView {
    Q_OBJECT
public:
    PaintedTiles(TileFlow flow, const TileLook& look, QWidget* parent = nullptr);

    TileFlow flow() const { return _flow; }
    const TileLook& look() const { return _look; }
    void setLook(const TileLook& look);
    // A grid that does not scroll: its height follows its width and wheel turns pass to the page.
    void setEmbedded(bool embedded);
    bool embedded() const { return _embedded; }

    int count() const;
    // Tiles a line of a grid holds at the current width (a strip: all of them).
    int columns() const { return _metrics.columns; }
    // A tile's place in viewport coordinates.
    QRect tileRect(int row) const;
    int rowAt(const QPoint& viewportPoint) const;
    // The rows in sight now.
    QList<int> visibleRows() const;
    void ensureRowVisible(int row);
    int hoveredRow() const { return _hovered; }
    // The keyboard's tile; -1: none.
    virtual int currentRow() const { return _current; }
    // Places tiles (and whatever scrolls with them) again.
    void relayout();

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped(int row);
    void contextMenuRequested(int row, const QPoint& globalPos);
    void columnsChanged(int columns);

protected:
    struct TileState {
        bool hovered = false;
        bool current = false; // the keyboard's tile, while the view has the keyboard
    };
    // Paints a tile into its place; says how its picture was painted.
    virtual PosterPaint paintTile(QPainter& painter, int row, const QRect& tile, TileState state) = 0;
    // The address of a tile's picture; "" for none.
    virtual QString pictureAt(int row) const = 0;
    // A tile's height at a width; the look's aspect unless overridden.
    virtual double tileHeightFor(double width) const;
    // Widgets scrolled with a grid above and below its tiles: their heights at a width, and their places.
    virtual int heightAbove(int width) const;
    virtual int heightBelow(int width) const;
    virtual void placeChildren() {}
    // A left press on a tile, and a press and release on the same tile.
    virtual void tilePressed(int, const QPointF&) {}
    virtual void tileTapped(int row, const QPointF& position);
    virtual void hoverChanged(int previous, int now);
    // How far past its tile a tile paints (a lift, a ring), so a repaint of one tile covers it.
    virtual QMargins tileBleed() const { return {}; }

    void setCurrentRow(int row);
    // Whether the keys, focus and taps move the current tile here; a screen may keep it itself.
    void setOwnsCurrent(bool owns) { _ownsCurrent = owns; }
    // Lays a scrolling grid out for the width beside a vertical scroll bar, shown or not.
    void setReservesScrollBar(bool reserve) { _reservesScrollBar = reserve; }
    void updateTile(int row);
    void scheduleWant();
    // The vertical scroll of a grid, 0 for a strip or an embedded grid.
    int scrollDown() const;
    // Heights of what scrolls with a grid, at the current width.
    int aboveTiles() const { return _metrics.above; }
    int tilesHeight() const { return _metrics.tiles; }
    int belowTiles() const { return _metrics.below; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void reset() override;

private:
    struct Metrics {
        int columns = 1;
        double tileWidth = 0;
        double tileHeight = 0;
        int lines = 0;
        int above = 0;
        int tiles = 0; // a grid's height, a strip's width, margins included
        int below = 0;
        int total() const { return above + tiles + below; }
    };
    Metrics _metricsFor(int width) const;
    int _layoutWidth() const;
    double _lineStep() const { return _metrics.tileHeight + _look.gap; }
    double _columnStep() const { return _metrics.tileWidth + _look.gap; }
    void _setHovered(int row);
    void _followHover();
    void _wantPictures();

    TileFlow _flow;
    TileLook _look;
    bool _embedded = false;
    bool _ownsCurrent = true;
    bool _reservesScrollBar = false;
    Metrics _metrics;
    int _hovered = -1;
    int _pressed = -1;
    int _current = -1;
    int _lastColumns = 0;
    QSet<QString> _wanted;
    QRegion _loadingRegion;
    ShimmerFollower _shimmer{this};
    QTimer _fadeFrames;
    QTimer _wantSoon;
};
