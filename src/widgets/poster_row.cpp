#include "widgets/poster_row.h"

#include "core/rules/library_rules.h"
#include "widgets/image_loader.h"
#include "widgets/poster_image.h"
#include "widgets/ui_kit.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFrameMs = 16;
constexpr int kProgressHeight = 4;
constexpr double kProgressTrackOpacity = 0.24;
constexpr double kFocusRingWidth = 2.0;

QFont fontOf(const TextLook& look) {
    return appFont(look.pointSize, look.weight);
}

} // namespace

void drawCardText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                  Qt::LayoutDirection interfaceDirection, bool centred, int lines) {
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

void PosterRowModel::setItems(QList<PosterItem> items) {
    beginResetModel();
    _items = std::move(items);
    endResetModel();
}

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

PosterRow::PosterRow(const PosterRowLook& look, QWidget* parent)
    : QAbstractItemView(parent), _look(look), _model(new PosterRowModel(this)) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    _fadeFrames.setInterval(kFrameMs);
    _fadeFrames.setSingleShot(true);
    connect(&_fadeFrames, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, this, [this]() { viewport()->update(); });
    connect(&SharedShimmerTicker::instance(), &SharedShimmerTicker::phaseChanged, this, [this]() {
        if (_loading)
            viewport()->update();
    });
    QAbstractItemView::setModel(_model);
    connect(_model, &QAbstractItemModel::modelReset, this, [this]() {
        _focused = hasFocus() && count() > 0 ? std::clamp(_focused, 0, count() - 1) : -1;
        updateGeometries();
        viewport()->update();
        _wantPictures();
    });
}

PosterRow::~PosterRow() {
    _followShimmer(false);
}

int PosterRow::_textHeight() const {
    const double name = QFontMetricsF(fontOf(_look.name)).height() * _look.nameLines;
    const bool subtitles = std::any_of(_model->items().cbegin(), _model->items().cend(),
                                       [](const PosterItem& item) { return !item.subtitle.isEmpty(); });
    const double subtitle = subtitles ? QFontMetricsF(fontOf(_look.subtitle)).height() : 0.0;
    return int(std::ceil(_look.textGap + name + subtitle));
}

QSize PosterRow::sizeHint() const {
    return {_look.tileWidth * 4, _look.pictureHeight + _textHeight() + horizontalScrollBar()->sizeHint().height()};
}

QSize PosterRow::minimumSizeHint() const {
    return {_look.tileWidth, sizeHint().height()};
}

QRect PosterRow::tileRect(int row) const {
    int x = _look.marginSide + row * (_look.tileWidth + _look.gap) - horizontalScrollBar()->value();
    if (layoutDirection() == Qt::RightToLeft)
        x = viewport()->width() - x - _look.tileWidth;
    return QRect(x, 0, _look.tileWidth, _look.pictureHeight + _textHeight());
}

int PosterRow::rowAt(const QPoint& point) const {
    for (int row = 0; row < count(); ++row) {
        if (tileRect(row).contains(point))
            return row;
    }
    return -1;
}

void PosterRow::updateGeometries() {
    const int n = count();
    const int content = n > 0 ? 2 * _look.marginSide + n * _look.tileWidth + (n - 1) * _look.gap : 0;
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->width()));
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(_look.tileWidth / 2);
    updateGeometry();
}

//  +-----------+   picture: tileWidth x pictureHeight, rounded; progress bar on its bottom edge
//  |  picture  |
//  +-----------+
//   name         textGap below, nameLines lines
//   subtitle
void PosterRow::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = currentPalette();
    const ImageLoader& loader = ImageLoader::instance();
    const QFont nameFont = fontOf(_look.name);
    const QFont subtitleFont = fontOf(_look.subtitle);
    const double nameLine = QFontMetricsF(nameFont).height();
    bool loading = false;
    bool fading = false;
    for (int row = 0; row < count(); ++row) {
        const QRect tile = tileRect(row);
        if (!tile.intersects(event->rect()))
            continue;
        const PosterItem& item = _model->items()[row];
        const QRectF picture(tile.left(), tile.top(), tile.width(), _look.pictureHeight);
        painter.save();
        QPainterPath outline;
        outline.addRoundedRect(picture, _look.radius, _look.radius);
        painter.setClipPath(outline);
        const PosterPaint shown =
            paintPoster(painter, picture, loader.peek(item.image), item.landscape ? PosterFit::contain : PosterFit::cover,
                        item.fallback, devicePixelRatioF(), loader.nowMs());
        if (item.progress && *item.progress > 0) {
            const QRectF bar(picture.left(), picture.bottom() - kProgressHeight, picture.width(), kProgressHeight);
            painter.fillRect(bar, QColor(255, 255, 255, int(std::lround(255 * kProgressTrackOpacity))));
            QRectF value = bar;
            value.setWidth(bar.width() * std::clamp(*item.progress, 0.0, 1.0));
            painter.fillRect(value, palette.accent);
        }
        painter.restore();
        if (row == _focused && hasFocus()) {
            painter.setPen(QPen(palette.accent, kFocusRingWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(picture.adjusted(1, 1, -1, -1), _look.radius, _look.radius);
        }
        loading = loading || shown == PosterPaint::loading;
        fading = fading || shown == PosterPaint::fading;

        const QRectF nameBox(tile.left(), picture.bottom() + _look.textGap, tile.width(), nameLine * _look.nameLines);
        painter.setPen(textColor(palette, _look.name));
        drawCardText(painter, nameBox, item.name, nameFont, layoutDirection(), _look.centred, _look.nameLines);
        if (!item.subtitle.isEmpty()) {
            const QRectF subtitleBox(tile.left(), nameBox.bottom(), tile.width(),
                                     QFontMetricsF(subtitleFont).height());
            painter.setPen(textColor(palette, _look.subtitle));
            drawCardText(painter, subtitleBox, item.subtitle, subtitleFont, layoutDirection(), _look.centred, 1);
        }
    }
    _loading = loading;
    _followShimmer(loading);
    if (fading)
        _fadeFrames.start();
}

void PosterRow::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
    _wantPictures();
}

void PosterRow::scrollContentsBy(int, int) {
    viewport()->update();
    _wantPictures();
}

void PosterRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = rowAt(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void PosterRow::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    const bool tap = event->button() == Qt::LeftButton && row >= 0 && row == _pressed;
    _pressed = -1;
    if (tap) {
        _focused = row;
        viewport()->update();
        emit tapped(row);
    }
}

void PosterRow::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(rowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PosterRow::keyPressEvent(QKeyEvent* event) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Right)
        step = rtl ? -1 : 1;
    else if (event->key() == Qt::Key_Left)
        step = rtl ? 1 : -1;
    if (step != 0 && count() > 0) {
        _focused = library::movedFocus(_focused, step, count());
        _ensureVisible(_focused);
        viewport()->update();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        _focused >= 0 && _focused < count()) {
        emit tapped(_focused);
        event->accept();
        return;
    }
    // Up, Down and Tab belong to the page around the row.
    event->ignore();
}

void PosterRow::wheelEvent(QWheelEvent* event) {
    // A plain vertical turn scrolls the page; sideways turns (or with Shift) scroll the row.
    const QPoint delta = event->angleDelta();
    if (delta.x() == 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
    event->accept();
}

void PosterRow::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    if (_focused < 0 && count() > 0)
        _focused = 0;
    _ensureVisible(_focused);
    viewport()->update();
}

void PosterRow::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void PosterRow::_ensureVisible(int row) {
    if (row < 0)
        return;
    const QRect tile = tileRect(row);
    QScrollBar* bar = horizontalScrollBar();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int over = tile.right() + _look.marginSide - viewport()->width() + 1;
    const int under = _look.marginSide - tile.left();
    if (over > 0)
        bar->setValue(bar->value() + (rtl ? -over : over));
    else if (under > 0)
        bar->setValue(bar->value() - (rtl ? -under : under));
}

void PosterRow::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    _wantPictures();
}

void PosterRow::hideEvent(QHideEvent* event) {
    QAbstractItemView::hideEvent(event);
    ImageLoader::instance().release(this);
    _followShimmer(false);
}

void PosterRow::_wantPictures() {
    QHash<QString, int> wanted;
    if (isVisible()) {
        const QRect seen = viewport()->visibleRegion().boundingRect();
        const int width = library::decodeWidth(_look.tileWidth, devicePixelRatioF());
        for (int row = 0; row < count(); ++row) {
            const QString& image = _model->items()[row].image;
            if (library::isValidUrl(image) && tileRect(row).intersects(seen))
                wanted.insert(image, width);
        }
    }
    ImageLoader::instance().setWanted(this, wanted);
}

void PosterRow::_followShimmer(bool on) {
    if (on == _shimmering)
        return;
    _shimmering = on;
    if (on)
        SharedShimmerTicker::instance().subscribe(this);
    else
        SharedShimmerTicker::instance().unsubscribe(this);
}

QRect PosterRow::visualRect(const QModelIndex& index) const {
    return index.isValid() ? tileRect(index.row()) : QRect();
}

void PosterRow::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid())
        _ensureVisible(index.row());
}

QModelIndex PosterRow::indexAt(const QPoint& point) const {
    const int row = rowAt(point);
    return row >= 0 ? _model->index(row, 0) : QModelIndex();
}

QModelIndex PosterRow::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    return currentIndex();
}

int PosterRow::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int PosterRow::verticalOffset() const {
    return 0;
}

bool PosterRow::isIndexHidden(const QModelIndex&) const {
    return false;
}

void PosterRow::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion PosterRow::visualRegionForSelection(const QItemSelection&) const {
    return {};
}
