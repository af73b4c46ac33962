#pragma once

#include "widgets/catalogue_card.h"
#include "widgets/catalogue_model.h"
#include "widgets/painted_tiles.h"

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

// The card a model row shows, with the hover state given.
Card cardFor(const CatalogueModel& model, int row, bool hovered);

// The library's grids: tiles at most 180 wide sharing the row; a screen sets its density and the
// tiles' shape.
inline constexpr TileLook kCardGridLook{
    .tileWidth = 180, .gap = 16, .margins = {tokens::kSpace.xl, tokens::kSpace.md, tokens::kSpace.xl, tokens::kSpace.xl}};

// A grid of catalogue cards over a CatalogueModel. The scrolled content may have a header above the
// cards and a footer below them (widgets that scroll with the grid). Embedded, it does not scroll. The
// keyboard's card is the model's focused row, which the screen moves (see `setKeyHandler`); hover and
// focus raise a card, a press spreads a ripple.
class CardGridView : public PaintedTiles {
    Q_OBJECT
public:
    explicit CardGridView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    CatalogueModel* catalogue() const { return _catalogue; }

    // Widgets scrolled with the grid, above and below the cards; the grid takes them over.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    QWidget* header() const { return _header; }
    QWidget* footer() const { return _footer; }
    // Keys go here first; unconsumed keys pass on to the parent.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { _keyHandler = std::move(handler); }
    int currentRow() const override;

signals:
    void favouriteTapped(int row);
    void infoTapped(int row);

protected:
    PosterPaint paintTile(QPainter& painter, int row, const QRect& tile, TileState state) override;
    QString pictureAt(int row) const override;
    int heightAbove(int width) const override;
    int heightBelow(int width) const override;
    void placeChildren() override;
    void tilePressed(int row, const QPointF& position) override;
    void tileTapped(int row, const QPointF& position) override;
    void hoverChanged(int previous, int now) override;
    QMargins tileBleed() const override;

    void keyPressEvent(QKeyEvent* event) override;
    void reset() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    int _childHeight(QWidget* child, int width) const;
    void _raise(int row, bool animate);

    CatalogueModel* _catalogue = nullptr;
    CardMotion* _motion;
    QPointer<QWidget> _header;
    QPointer<QWidget> _footer;
    std::function<bool(QKeyEvent*)> _keyHandler;
};

// The continue-watching strip: 200 x 150 tiles, the picture above the name.
inline constexpr TileLook kContinueLook{.tileWidth = 200, .aspect = {4, 3}, .gap = 14};

// A horizontal strip of continue-watching cards over a ContinueModel; a click opens a card.
class ContinueStrip : public PaintedTiles {
    Q_OBJECT
public:
    explicit ContinueStrip(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    ContinueModel* rows() const { return _rows; }

protected:
    PosterPaint paintTile(QPainter& painter, int row, const QRect& tile, TileState state) override;
    QString pictureAt(int row) const override;

private:
    ContinueModel* _rows = nullptr;
};
