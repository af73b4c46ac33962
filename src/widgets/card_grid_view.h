#pragma once

#include "widgets/catalogue_card.h"
#include "widgets/catalogue_model.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// The hover and focus lift of a grid's cards and the press ripple, moved by one frame timer that runs
// only while something moves.
class CardMotion : public QObject {
    Q_OBJECT
public:
    explicit CardMotion(QObject* parent = nullptr);

    // Raises or lowers a card; without animation it jumps.
    void setRaised(int row, bool raised, bool animate);
    double lift(int row) const;
    void press(int row, const QPointF& centre);
    std::optional<CardRipple> ripple(int row) const;
    void clear();

signals:
    // These rows look different now.
    void moved(const QList<int>& rows);

private:
    void _tick();

    struct Lift {
        double value = 0;
        double target = 0;
    };
    struct Ripple {
        int row = -1;
        QPointF centre;
        qint64 startMs = 0;
    };
    QHash<int, Lift> _lifts;
    std::optional<Ripple> _ripple;
    QElapsedTimer _clock;
    qint64 _lastMs = 0;
    QTimer _timer;
};

// Paints the cards of a CatalogueModel; hover and focus come from the option's state, the lift and the
// ripple from the grid's motion.
class CardDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(QObject* parent = nullptr) : QAbstractItemDelegate(parent) {}

    void setMotion(const CardMotion* motion) { _motion = motion; }
    // The card a model row shows, with the hover state given.
    static Card cardFor(const CatalogueModel& model, int row, bool hovered);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // How the picture of the card painted last was shown.
    PosterPaint lastPaint() const { return _lastPaint; }

private:
    QPointer<const CardMotion> _motion;
    mutable PosterPaint _lastPaint = PosterPaint::shown;
};

// Looks of a grid: tiles at most `maxTileWidth` wide sharing the row, `spacing` apart both ways, with
// the given width:height, inside the margins.
struct GridLook {
    int maxTileWidth = 180;
    int spacing = 16;
    QSize aspect{10, 17};
    int marginSide = tokens::kSpace.xl;
    int marginTop = tokens::kSpace.md;
    int marginBottom = tokens::kSpace.xl;
};

// A grid of catalogue cards over a CatalogueModel. Tile places are computed from the row number, so a
// grid of 100k cards costs what its visible rows cost: no layout pass over the items, no widget per
// card. The scrolled content may have a header above the cards and a footer below them (widgets that
// scroll with the grid). Embedded, it does not scroll: its height follows its width and wheel turns
// pass to the page around it. Only the pictures of visible cards are asked for.
class CardGridView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit CardGridView(QWidget* parent = nullptr);
    ~CardGridView() override;

    void setModel(QAbstractItemModel* model) override;
    CatalogueModel* catalogue() const { return _catalogue; }

    void setLook(const GridLook& look);
    const GridLook& look() const { return _look; }
    void setEmbedded(bool embedded);
    bool embedded() const { return _embedded; }
    // Widgets scrolled with the grid, above and below the cards; the grid takes them over.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    QWidget* header() const { return _header; }
    QWidget* footer() const { return _footer; }
    // Keys go here first; unconsumed keys pass on to the parent.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { _keyHandler = std::move(handler); }

    // The number of columns at the current width.
    int columns() const;
    // A card's tile in viewport coordinates (before its lift).
    QRect tileRect(int row) const;
    int rowAt(const QPoint& viewportPoint) const;
    int hoveredRow() const { return _hovered; }
    void ensureRowVisible(int row);
    // Places header, cards and footer again (after either changed height).
    void relayout();
    // The rows in sight now.
    QList<int> visibleRows() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped(int row);
    void favouriteTapped(int row);
    void infoTapped(int row);
    void contextMenuRequested(int row, const QPoint& globalPos);
    void columnsChanged(int columns);

protected:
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
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    struct Metrics {
        int columns = 1;
        double tileWidth = 0;
        double tileHeight = 0;
        int lines = 0;
        int headerHeight = 0;
        int gridHeight = 0;
        int footerHeight = 0;
        int total() const { return headerHeight + gridHeight + footerHeight; }
    };
    Metrics _metricsFor(int width) const;
    int _childHeight(QWidget* child, int width) const;
    void _placeChildren();
    void _setHovered(int row);
    void _updateTile(int row);
    void _wantPictures();
    void _scheduleWant();
    void _followShimmer(bool on);
    int _scroll() const;

    CatalogueModel* _catalogue = nullptr;
    CardDelegate* _delegate;
    CardMotion* _motion;
    GridLook _look;
    bool _embedded = false;
    QPointer<QWidget> _header;
    QPointer<QWidget> _footer;
    Metrics _metrics;
    int _hovered = -1;
    int _pressed = -1;
    std::function<bool(QKeyEvent*)> _keyHandler;
    QSet<QString> _wanted;
    QRegion _loadingRegion;
    bool _shimmering = false;
    QTimer _fadeFrames;
    QTimer _wantSoon;
    int _lastColumns = 0;
};

// A horizontal strip of continue-watching cards over a ContinueModel.
class ContinueStrip : public QAbstractItemView {
    Q_OBJECT
public:
    explicit ContinueStrip(QWidget* parent = nullptr);
    ~ContinueStrip() override;

    void setModel(QAbstractItemModel* model) override;
    ContinueModel* rows() const { return _rows; }
    QRect tileRect(int row) const;
    int rowAt(const QPoint& viewportPoint) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    QSize sizeHint() const override;

signals:
    void tapped(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;

private:
    void _wantPictures();
    void _followShimmer(bool on);

    ContinueModel* _rows = nullptr;
    int _pressed = -1;
    bool _shimmering = false;
    bool _loading = false;
    QTimer _fadeFrames;
};
