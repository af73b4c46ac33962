#pragma once

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QTimer>

#include <optional>

class QPainter;

// One card of a poster row: a picture above one or two lines of text.
struct PosterItem {
    QString name;
    QString subtitle;
    QString image;
    std::optional<double> progress; // a bar only above 0
    bool landscape = false;         // the picture shown whole instead of filling the box
    char32_t fallback = glyph::image;
};

// Sizes of a row's cards.
struct PosterRowLook {
    int tileWidth = 140;
    int pictureHeight = 166;
    int gap = 14;
    int nameLines = 1;
    bool centred = false;
    int radius = tokens::kRadius.card;
    TextLook name{13, QFont::DemiBold};
    TextLook subtitle{10.5, QFont::Normal, TextTone::text, 0.55};
    int textGap = tokens::kSpace.sm;
    int marginSide = tokens::kSpace.xl;
};
// The dashboard's rows, the cast strip and the "More like this" strip.
inline constexpr PosterRowLook kDashboardRow{};
inline constexpr PosterRowLook kCastRow{92, 110, 14, 1, true, tokens::kRadius.card, {12, QFont::DemiBold}};
inline constexpr PosterRowLook kRecommendRow{120, 170, 14, 2, false, tokens::kRadius.card, {12, QFont::DemiBold}};

// Draws `text` in `box` at the leading side of the interface (or centred), while the text itself runs in
// its own direction, so a Latin name cut right to left keeps its ellipsis at its end. `lines` above 1 wrap.
void drawCardText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                  Qt::LayoutDirection interfaceDirection, bool centred, int lines);

class PosterRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<PosterItem> items);
    const QList<PosterItem>& items() const { return _items; }
    int rowCount(const QModelIndex& parent = {}) const override;
    // The display role is the card's name.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<PosterItem> _items;
};

// A horizontal strip of poster cards over a PosterRowModel. Left and Right move the focus, Enter or
// Space opens the focused card; a click opens the card under the mouse. Only the pictures in sight load.
class PosterRow : public QAbstractItemView {
    Q_OBJECT
public:
    explicit PosterRow(const PosterRowLook& look = kDashboardRow, QWidget* parent = nullptr);
    ~PosterRow() override;

    PosterRowModel* items() const { return _model; }
    void setItems(QList<PosterItem> items) { _model->setItems(std::move(items)); }
    int count() const { return int(_model->items().size()); }
    QRect tileRect(int row) const;
    int rowAt(const QPoint& viewportPoint) const;
    int focusedRow() const { return _focused; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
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

private:
    int _textHeight() const;
    void _wantPictures();
    void _followShimmer(bool on);
    void _ensureVisible(int row);

    PosterRowLook _look;
    PosterRowModel* _model;
    int _pressed = -1;
    int _focused = -1;
    bool _shimmering = false;
    bool _loading = false;
    QTimer _fadeFrames;
};
