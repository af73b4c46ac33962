/*
 * Draws tiles for the rows of an item model, as one sideways strip or a wrapping grid, without a
 * widget per tile. updateGeometries computes _metrics from the width, the look and the row count;
 * tileRect, rowAt, visibleRows and paintEvent all work from those numbers, so they must be fresh
 * before these run. Painting also reports which tiles are loading or fading, which drives the
 * shimmer and the fade timer. A zero-delay timer gathers the visible rows' pictures and hands them
 * to ImageLoader, whose signal causes the repaint.
 */
#include "widgets/painted_tiles.h"

#include "core/rules/library_rules.h"
#include "theme/icons.h"
#include "widgets/image_loader.h"
#include "widgets/ui_kit.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kFrameMs = 16;
constexpr int kScrollStep = 56;

} // namespace

void drawCardText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                  Qt::LayoutDirection interfaceDirection, bool centred, int lines) {
    // visualAlignment turns the side for a right-to-left interface and marks it absolute, so the
    // text direction set on the painter below does not flip it again. An Arabic title in an
    // English interface thus reads right to left yet stays at the left.
    const Qt::Alignment side =
        centred ? Qt::AlignHCenter : QStyle::visualAlignment(interfaceDirection, Qt::AlignLeft);
    painter.save();
    painter.setFont(font);
    painter.setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    if (lines <= 1) {
        painter.drawText(box, int(side | Qt::AlignTop),
                         QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
    } else {
        painter.drawText(box, int(side | Qt::AlignTop | Qt::TextWordWrap), text);
    }
    painter.restore();
}

void paintTileVeil(QPainter& painter, const QRectF& picture, char32_t icon, int iconSize, qreal dpr) {
    painter.fillRect(picture, QColor(0, 0, 0, int(std::lround(255 * kTileMarks.veilOpacity))));
    painter.drawPixmap(QPointF(picture.center().x() - iconSize / 2.0, picture.center().y() - iconSize / 2.0),
                       cachedIconPixmap(icon, Qt::white, iconSize, dpr));
}

void paintTileProgress(QPainter& painter, const QRectF& picture, double progress, const QColor& track) {
    const QRectF bar(picture.left(), picture.bottom() - kTileMarks.progressHeight, picture.width(),
                     kTileMarks.progressHeight);
    painter.fillRect(bar, track);
    QRectF value = bar;
    // Out-of-range progress is held to the bar: 1.3 fills it, -0.2 leaves it empty.
    value.setWidth(bar.width() * std::clamp(progress, 0.0, 1.0));
    painter.fillRect(value, currentPalette().accent);
}

void paintTileRing(QPainter& painter, const QRectF& picture, double radius) {
    // The pen straddles its path, so moving the path in by half the pen width keeps the whole ring
    // inside the picture. The painter's pen and brush stay changed on return.
    const double inset = kTileMarks.ringWidth / 2;
    painter.setPen(QPen(currentPalette().accent, kTileMarks.ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(picture.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

PaintedTiles::PaintedTiles(TileFlow flow, const TileLook& look, QWidget* parent)
    : QAbstractItemView(parent), _flow(flow), _look(look) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setAutoScroll(false);
    setFocusPolicy(Qt::StrongFocus);
    if (flow == TileFlow::strip) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollMode(ScrollPerPixel);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(ScrollPerPixel);
        verticalScrollBar()->setSingleStep(kScrollStep);
    }
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    // Single shot: paintEvent starts it again as long as a tile is fading, so the animation stops
    // by itself.
    _fadeFrames.setInterval(kFrameMs);
    _fadeFrames.setSingleShot(true);
    connect(&_fadeFrames, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    // A zero interval runs after the pending events, so many scheduleWant() calls in one go cause
    // one _wantPictures().
    _wantSoon.setSingleShot(true);
    _wantSoon.setInterval(0);
    connect(&_wantSoon, &QTimer::timeout, this, &PaintedTiles::_wantPictures);
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, this, [this](const QString& address) {
        if (_wanted.contains(address))
            viewport()->update();
    });
    // The shared ticker repaints just the tiles last painted as loading.
    connect(&SharedShimmerTicker::instance(), &SharedShimmerTicker::phaseChanged, this, [this]() {
        if (!_loadingRegion.isEmpty())
            viewport()->update(_loadingRegion);
    });
}

void PaintedTiles::setLook(const TileLook& look) {
    _look = look;
    relayout();
}

// An embedded grid shows its full height and leaves scrolling and focus to the page around it;
// height-for-width lets that page's layout ask how tall it becomes.
void PaintedTiles::setEmbedded(bool embedded) {
    _embedded = embedded;
    setVerticalScrollBarPolicy(embedded ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setFocusPolicy(embedded ? Qt::NoFocus : Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, embedded ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    policy.setHeightForWidth(embedded);
    setSizePolicy(policy);
    relayout();
}

int PaintedTiles::count() const {
    return model() ? model()->rowCount() : 0;
}

double PaintedTiles::tileHeightFor(double width) const {
    // An aspect of 2 × 3 makes a tile 150 wide 225 high. The lower bound of 1 avoids a division by
    // zero.
    return width * _look.aspect.height() / std::max(1, _look.aspect.width());
}

int PaintedTiles::heightAbove(int) const {
    return 0;
}

int PaintedTiles::heightBelow(int) const {
    return 0;
}

int PaintedTiles::scrollDown() const {
    return _flow == TileFlow::grid && !_embedded ? verticalScrollBar()->value() : 0;
}

int PaintedTiles::_layoutWidth() const {
    int width = viewport()->width();
    // A bar that appears must not shrink the tiles enough to make itself unnecessary, or it comes and
    // goes for ever.
    const QScrollBar* bar = verticalScrollBar();
    // Subtracting the hidden bar's extent gives one layout width in both cases: 800 less a 15 px
    // bar is 785, as when the bar is shown and the viewport itself is 785.
    if (_reservesScrollBar && !_embedded && !bar->isVisible())
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    return width;
}

// Changes no state, so heightForWidth can ask about other widths without disturbing the layout in
// use.
PaintedTiles::Metrics PaintedTiles::_metricsFor(int width) const {
    Metrics m;
    const int n = count();
    const QMargins& margins = _look.margins;
    if (_flow == TileFlow::strip) {
        m.columns = std::max(1, n);
        m.tileWidth = _look.tileWidth;
        m.tileHeight = tileHeightFor(m.tileWidth);
        m.lines = n > 0 ? 1 : 0;
        // Five tiles of 100 with gaps of 10 and margins of 20 give 20 + 500 + 40 + 20 = 580.
        if (n > 0)
            m.tiles = margins.left() + n * _look.tileWidth + (n - 1) * _look.gap + margins.right();
        return m;
    }
    m.above = heightAbove(width);
    m.below = heightBelow(width);
    const double available = std::max(0, width - margins.left() - margins.right());
    m.columns = library::gridColumns(available, _look.tileWidth, _look.gap);
    // Tiles stretch to fill the line: 960 px available, 6 columns and a gap of 12 give (960 - 60)
    // / 6 = 150.
    m.tileWidth = std::max(0.0, (available - (m.columns - 1) * _look.gap) / m.columns);
    m.tileHeight = tileHeightFor(m.tileWidth);
    // Rounded up: 13 tiles in 6 columns need (13 + 5) / 6 = 3 lines.
    m.lines = n > 0 ? (n + m.columns - 1) / m.columns : 0;
    if (m.lines > 0) {
        m.tiles = int(std::ceil(margins.top() + m.lines * m.tileHeight + (m.lines - 1) * _look.gap +
                                margins.bottom()));
    }
    return m;
}

//  strip:  |-left-[tile]-gap-[tile]-gap-[tile]-right-|     scrolls sideways
//  grid:   above (widgets scrolled with the tiles)
//          -- top --
//          |-left-[tile]-gap-[tile]-gap-[tile]-right-|     a line: tileHeight, then gap
//          |-left-[tile]
//          -- bottom --
//          below
// Right to left the lines start at the right, after the right margin.
QRect PaintedTiles::tileRect(int row) const {
    // The result is in viewport coordinates, scrolling included. A negative row gives an empty
    // rectangle; a row past the end gets the place it would have.
    const Metrics& m = _metrics;
    if (row < 0 || m.columns <= 0)
        return {};
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QMargins& margins = _look.margins;
    const int column = _flow == TileFlow::strip ? row : row % m.columns;
    const int line = _flow == TileFlow::strip ? 0 : row / m.columns;
    // x counts from the side where lines start and is mirrored at the end: in a 1000 px viewport a
    // 150 px tile at 20 lands at 1000 - 20 - 150 = 830.
    double x = (rtl ? margins.right() : margins.left()) + column * _columnStep();
    if (_flow == TileFlow::strip)
        x -= horizontalScrollBar()->value();
    const double y = m.above + margins.top() + line * _lineStep() - scrollDown();
    if (rtl)
        x = viewport()->width() - x - m.tileWidth;
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(m.tileWidth)),
                 int(std::lround(m.tileHeight)));
}

int PaintedTiles::rowAt(const QPoint& point) const {
    const Metrics& m = _metrics;
    const int n = count();
    if (n == 0 || m.tileWidth <= 0)
        return -1;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The reverse of tileRect: the point is measured from the side where lines start, with
    // scrolling added back.
    double x = rtl ? viewport()->width() - point.x() : point.x();
    x -= rtl ? _look.margins.right() : _look.margins.left();
    if (_flow == TileFlow::strip)
        x += horizontalScrollBar()->value();
    const double y = point.y() + scrollDown() - m.above - _look.margins.top();
    if (x < 0 || y < 0)
        return -1;
    // With a column step of 162 and tiles 150 wide, x = 170 gives column 1; x = 155 gives column 0
    // but lies in the gap, which the final check rejects.
    const int column = int(x / _columnStep());
    const int line = _flow == TileFlow::strip ? 0 : int(y / _lineStep());
    if (_flow == TileFlow::grid && (column >= m.columns || line >= m.lines))
        return -1;
    const int row = line * m.columns + column;
    // The places are rounded; the tile itself decides.
    return row < n && tileRect(row).contains(point) ? row : -1;
}

QList<int> PaintedTiles::visibleRows() const {
    QList<int> rows;
    const int n = count();
    const Metrics& m = _metrics;
    if (n == 0 || m.lines == 0)
        return rows;
    // Inside a page (a strip, an embedded grid) only the part the page shows counts.
    const bool inPage = _flow == TileFlow::strip || _embedded;
    // visibleRegion() also leaves out what ancestors clip, so a strip scrolled out of its page
    // yields nothing.
    const QRect seen = inPage ? viewport()->visibleRegion().boundingRect() : viewport()->rect();
    if (seen.isEmpty())
        return rows;
    if (_flow == TileFlow::strip) {
        for (int row = 0; row < n; ++row) {
            if (tileRect(row).intersects(seen))
                rows.append(row);
        }
        return rows;
    }
    const double origin = m.above + _look.margins.top() - scrollDown();
    const int first = std::max(0, int(std::floor((seen.top() - origin) / _lineStep())));
    const int last = std::min(m.lines - 1, int(std::floor((seen.bottom() - origin) / _lineStep())));
    for (int line = first; line <= last; ++line) {
        for (int column = 0; column < m.columns; ++column) {
            const int row = line * m.columns + column;
            if (row >= n)
                break;
            rows.append(row);
        }
    }
    return rows;
}

void PaintedTiles::ensureRowVisible(int row) {
    if (row < 0 || _embedded)
        return;
    const QRect tile = tileRect(row);
    if (_flow == TileFlow::grid) {
        const int room = _look.gap;
        QScrollBar* bar = verticalScrollBar();
        // A gap's width of room stays beside the tile: with a gap of 12, a top at -30 scrolls back
        // by 42. setValue keeps the result inside the bar's range.
        if (tile.top() - room < 0)
            bar->setValue(bar->value() + tile.top() - room);
        else if (tile.bottom() + room > viewport()->height())
            bar->setValue(bar->value() + tile.bottom() + room - viewport()->height());
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    // Mirrored, a growing scroll value moves the tiles to the right, so the correction changes
    // sign.
    const int sign = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const int over = tile.right() + _look.margins.right() - viewport()->width() + 1;
    const int under = _look.margins.left() - tile.left();
    if (over > 0)
        bar->setValue(bar->value() + sign * over);
    else if (under > 0)
        bar->setValue(bar->value() - sign * under);
}

void PaintedTiles::relayout() {
    // Geometry comes first, since the repaint and the later picture request read it.
    updateGeometries();
    viewport()->update();
    scheduleWant();
}

void PaintedTiles::updateGeometries() {
    const Metrics old = _metrics;
    _metrics = _metricsFor(_layoutWidth());
    if (_flow == TileFlow::strip) {
        QScrollBar* bar = horizontalScrollBar();
        // Shrinking the range can move the value and so reach scrollContentsBy, which is why
        // _metrics is already replaced above.
        bar->setRange(0, std::max(0, _metrics.tiles - viewport()->width()));
        bar->setPageStep(viewport()->width());
        bar->setSingleStep(_look.tileWidth / 2);
        // Asks the parent layout again just when the height changes; an unconditional call could
        // cause one layout pass after another.
        if (_metrics.tileHeight != old.tileHeight)
            updateGeometry();
    } else {
        if (!_embedded) {
            QScrollBar* bar = verticalScrollBar();
            bar->setRange(0, std::max(0, _metrics.total() - viewport()->height()));
            bar->setPageStep(viewport()->height());
            bar->setSingleStep(kScrollStep);
        } else if (old.total() != _metrics.total()) {
            updateGeometry();
        }
        horizontalScrollBar()->setRange(0, 0);
    }
    // Children and listeners come last, so they see the new metrics; the signal goes out just when
    // the column count changed.
    placeChildren();
    if (_metrics.columns != _lastColumns) {
        _lastColumns = _metrics.columns;
        emit columnsChanged(_lastColumns);
    }
}

bool PaintedTiles::hasHeightForWidth() const {
    return _embedded;
}

int PaintedTiles::heightForWidth(int width) const {
    return _metricsFor(width).total();
}

QSize PaintedTiles::sizeHint() const {
    if (_flow == TileFlow::strip) {
        // Always leaves room for the scroll bar, so the strip keeps its height when the bar comes
        // or goes.
        const int height = _look.margins.top() + int(std::ceil(tileHeightFor(_look.tileWidth))) +
                           _look.margins.bottom() + horizontalScrollBar()->sizeHint().height();
        return {_look.tileWidth * 4, height};
    }
    if (!_embedded)
        return QAbstractItemView::sizeHint();
    const int width = std::max(viewport()->width(), _look.tileWidth + _look.margins.left() + _look.margins.right());
    return {width, heightForWidth(width)};
}

QSize PaintedTiles::minimumSizeHint() const {
    if (_flow == TileFlow::strip)
        return {_look.tileWidth, sizeHint().height()};
    return _embedded ? QSize(0, 0) : QAbstractItemView::minimumSizeHint();
}

// Row -1 means no current tile; updateTile skips it. Screen readers are told the row as a child of
// this view, and just while it has focus.
void PaintedTiles::setCurrentRow(int row) {
    if (row == _current)
        return;
    const int previous = _current;
    _current = row;
    updateTile(previous);
    updateTile(row);
    if (row >= 0 && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
}

void PaintedTiles::updateTile(int row) {
    // Widened by the bleed, since a tile may paint outside its rectangle.
    if (row >= 0)
        viewport()->update(tileRect(row).marginsAdded(tileBleed()));
}

void PaintedTiles::scheduleWant() {
    _wantSoon.start();
}

void PaintedTiles::hoverChanged(int previous, int now) {
    updateTile(previous);
    updateTile(now);
}

void PaintedTiles::_setHovered(int row) {
    if (row == _hovered)
        return;
    const int previous = _hovered;
    _hovered = row;
    hoverChanged(previous, row);
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Asks for the pointer's place because rows can change under a resting mouse, which sends no move
// event.
void PaintedTiles::_followHover() {
    if (viewport()->underMouse())
        _setHovered(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
    else
        _hovered = -1;
}

void PaintedTiles::tileTapped(int row, const QPointF&) {
    if (_ownsCurrent)
        setCurrentRow(row);
    emit tapped(row);
}

void PaintedTiles::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int n = count();
    const Metrics& m = _metrics;
    if (n == 0 || m.lines == 0)
        return;
    const QRect exposed = event->rect();
    const QMargins bleed = tileBleed();
    // The current tile keeps its row without focus but is not marked.
    const int current = hasFocus() ? currentRow() : -1;
    bool fading = false;
    auto paintRow = [&](int row) {
        const QRect tile = tileRect(row);
        if (!tile.marginsAdded(bleed).intersects(exposed))
            return;
        const PosterPaint shown = paintTile(painter, row, tile, TileState{row == _hovered, row == current});
        // A partial repaint visits some tiles only, so the region is corrected tile by tile
        // instead of rebuilt.
        if (shown == PosterPaint::loading)
            _loadingRegion += tile;
        else
            _loadingRegion -= tile;
        fading = fading || shown == PosterPaint::fading;
    };
    if (_flow == TileFlow::strip) {
        for (int row = 0; row < n; ++row)
            paintRow(row);
    } else {
        const double origin = m.above + _look.margins.top() - scrollDown();
        // Widened by the bleed: a line just above the exposed part counts when its lower bleed
        // reaches into it.
        const int first = std::max(0, int(std::floor((exposed.top() - bleed.bottom() - origin) / _lineStep())));
        const int last =
            std::min(m.lines - 1, int(std::floor((exposed.bottom() + bleed.top() - origin) / _lineStep())));
        for (int row = first * m.columns; row < std::min(n, (last + 1) * m.columns); ++row)
            paintRow(row);
    }
    _shimmer.follow(!_loadingRegion.isEmpty());
    if (fading)
        _fadeFrames.start();
}

void PaintedTiles::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    scheduleWant();
}

void PaintedTiles::scrollContentsBy(int, int) {
    placeChildren();
    // The stored rectangles belong to the old scroll position; the full repaint collects them
    // anew.
    _loadingRegion = QRegion();
    viewport()->update();
    if (viewport()->underMouse())
        _setHovered(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
    scheduleWant();
}

void PaintedTiles::mouseMoveEvent(QMouseEvent* event) {
    _setHovered(rowAt(event->position().toPoint()));
}

void PaintedTiles::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        // Remembered even when -1, so a press in a gap followed by a release on a tile is no tap.
        _pressed = row;
        if (row >= 0)
            tilePressed(row, event->position());
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton && row >= 0) {
        emit contextMenuRequested(row, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    event->ignore();
}

void PaintedTiles::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int row = rowAt(event->position().toPoint());
    const int pressed = _pressed;
    _pressed = -1;
    if (row >= 0 && row == pressed)
        tileTapped(row, event->position());
}

void PaintedTiles::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a quick pair as a double click; handled as a press, it lets
    // both taps count.
    mousePressEvent(event);
}

void PaintedTiles::keyPressEvent(QKeyEvent* event) {
    const int n = count();
    if (!_ownsCurrent || n == 0) {
        event->ignore();
        return;
    }
    // Mirrored right to left: the arrows follow what the viewer sees.
    const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const bool grid = _flow == TileFlow::grid;
    // A page is whole lines, at least one: 600 px at a line step of 240 and 6 columns moves 2 × 6
    // = 12 tiles.
    const int page = grid ? columns() * std::max(1, int(viewport()->height() / _lineStep())) : 0;
    int next = -2;
    switch (event->key()) {
    case Qt::Key_Right:
        next = library::movedFocus(_current, forward, n);
        break;
    case Qt::Key_Left:
        next = library::movedFocus(_current, -forward, n);
        break;
    case Qt::Key_Down:
        if (grid)
            next = library::movedFocus(_current, columns(), n);
        break;
    case Qt::Key_Up:
        if (grid)
            next = library::movedFocus(_current, -columns(), n);
        break;
    case Qt::Key_PageDown:
        if (grid)
            next = library::movedFocus(_current, page, n);
        break;
    case Qt::Key_PageUp:
        if (grid)
            next = library::movedFocus(_current, -page, n);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = n - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_current >= 0 && _current < n) {
            // Keys emit tapped directly, without tileTapped, as the tile is current already.
            emit tapped(_current);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (next < 0) {
        // What the view does not use belongs to the page around it (Up and Down beside a strip, Tab).
        event->ignore();
        return;
    }
    setCurrentRow(next);
    ensureRowVisible(next);
    event->accept();
}

void PaintedTiles::wheelEvent(QWheelEvent* event) {
    if (_flow == TileFlow::grid) {
        if (_embedded)
            event->ignore();
        else
            QAbstractItemView::wheelEvent(event);
        return;
    }
    // A plain vertical turn scrolls the page; sideways turns (or with Shift) scroll the strip.
    const QPoint delta = event->angleDelta();
    if (delta.x() == 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    // A positive delta scrolls back: 120 takes the value from 300 to 180. With Shift held and no
    // sideways part, the vertical turn is used.
    bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
    event->accept();
}

bool PaintedTiles::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        // No move event arrives once the pointer is outside, so hover ends here.
        _setHovered(-1);
        break;
    case QEvent::LayoutRequest:
        // Something scrolled with the tiles changed height.
        relayout();
        return true;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void PaintedTiles::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    // Fonts follow the interface scale, which a restyle changes.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        relayout();
}

void PaintedTiles::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    if (_ownsCurrent) {
        // The first focus needs a tile to mark, so it starts at row 0.
        if (_current < 0 && count() > 0)
            setCurrentRow(0);
        ensureRowVisible(_current);
    }
    viewport()->update();
}

void PaintedTiles::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void PaintedTiles::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    // Hiding dropped the wanted pictures; relayout schedules the request again.
    relayout();
}

void PaintedTiles::hideEvent(QHideEvent* event) {
    QAbstractItemView::hideEvent(event);
    // The pending request is stopped first; release then lets the loader cancel loads that no
    // other view wants.
    _wantSoon.stop();
    _wanted.clear();
    ImageLoader::instance().release(this);
    _shimmer.follow(false);
    _loadingRegion = QRegion();
}

void PaintedTiles::reset() {
    QAbstractItemView::reset();
    _loadingRegion = QRegion();
    if (_ownsCurrent) {
        const int n = count();
        // With focus the place is kept as far as possible: row 10 of a list now 5 long becomes 4.
        // Without focus it is forgotten.
        _current = hasFocus() && n > 0 ? std::clamp(_current, 0, n - 1) : -1;
    }
    _pressed = -1;
    relayout();
    // After relayout, because rowAt needs the new metrics.
    _followHover();
}

void PaintedTiles::_wantPictures() {
    QHash<QString, int> wanted;
    if (isVisible()) {
        // All tiles share a width, so one decode width serves them all.
        const int width = library::decodeWidth(_metrics.tileWidth, devicePixelRatioF());
        const QList<int> rows = visibleRows();
        for (int row : rows) {
            const QString picture = pictureAt(row);
            if (!picture.isEmpty())
                wanted.insert(picture, width);
        }
    }
    // Trimmed like the loader's keys, since imageReady carries the trimmed address and is compared
    // with this set.
    _wanted.clear();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        _wanted.insert(it.key().trimmed());
    ImageLoader::instance().setWanted(this, wanted);
    // Tiles scrolled with these ones come into sight and go with their scrolling.
    const QList<PaintedTiles*> inner = viewport()->findChildren<PaintedTiles*>();
    for (PaintedTiles* tiles : inner)
        tiles->scheduleWant();
}

QRect PaintedTiles::visualRect(const QModelIndex& index) const {
    return index.isValid() ? tileRect(index.row()) : QRect();
}

void PaintedTiles::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid())
        ensureRowVisible(index.row());
}

QModelIndex PaintedTiles::indexAt(const QPoint& point) const {
    const int row = rowAt(point);
    return row >= 0 && model() ? model()->index(row, 0) : QModelIndex();
}

QModelIndex PaintedTiles::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    // Keys are handled in keyPressEvent by row number, so the base class's cursor stays where it
    // is.
    return currentIndex();
}

int PaintedTiles::horizontalOffset() const {
    return _flow == TileFlow::strip ? horizontalScrollBar()->value() : 0;
}

int PaintedTiles::verticalOffset() const {
    return scrollDown();
}

bool PaintedTiles::isIndexHidden(const QModelIndex&) const {
    return false;
}

// Nothing to select: the constructor sets NoSelection, and the current tile is tracked in
// _current.
void PaintedTiles::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion PaintedTiles::visualRegionForSelection(const QItemSelection&) const {
    return {};
}
