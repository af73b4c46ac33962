#include "widgets/card_grid_view.h"

#include "core/rules/library_rules.h"
#include "widgets/image_loader.h"
#include "widgets/ui_kit.h"

#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kFrameMs = 16;
constexpr int kScrollStep = 56;
// Room above a tile for its lift and around it for its border when a single card repaints.
constexpr int kTileSlack = 4;

qint64 nowSeconds() {
    return QDateTime::currentMSecsSinceEpoch() / 1000;
}

} // namespace

// ---- motion

CardMotion::CardMotion(QObject* parent) : QObject(parent) {
    _clock.start();
    _timer.setInterval(kFrameMs);
    connect(&_timer, &QTimer::timeout, this, &CardMotion::_tick);
}

void CardMotion::setRaised(int row, bool raised, bool animate) {
    if (row < 0)
        return;
    const double target = raised ? kCardStyle.lift : 0.0;
    Lift& lift = _lifts[row];
    lift.target = target;
    if (!animate)
        lift.value = target;
    if (lift.value == lift.target) {
        if (lift.value == 0)
            _lifts.remove(row);
        return;
    }
    if (!_timer.isActive()) {
        _lastMs = _clock.elapsed();
        _timer.start();
    }
}

double CardMotion::lift(int row) const {
    const auto it = _lifts.constFind(row);
    return it == _lifts.cend() ? 0.0 : it->value;
}

void CardMotion::press(int row, const QPointF& centre) {
    _ripple = Ripple{row, centre, _clock.elapsed()};
    if (!_timer.isActive()) {
        _lastMs = _clock.elapsed();
        _timer.start();
    }
}

std::optional<CardRipple> CardMotion::ripple(int row) const {
    if (!_ripple || _ripple->row != row)
        return std::nullopt;
    const double progress = double(_clock.elapsed() - _ripple->startMs) / kCardStyle.rippleMs;
    return CardRipple{_ripple->centre, std::clamp(progress, 0.0, 1.0)};
}

void CardMotion::clear() {
    _lifts.clear();
    _ripple.reset();
    _timer.stop();
}

void CardMotion::_tick() {
    const qint64 now = _clock.elapsed();
    const double step = kCardStyle.lift * double(now - _lastMs) / kCardStyle.liftMs;
    _lastMs = now;
    QList<int> rows;
    for (auto it = _lifts.begin(); it != _lifts.end();) {
        Lift& lift = it.value();
        if (lift.value != lift.target) {
            lift.value = lift.value < lift.target ? std::min(lift.target, lift.value + step)
                                                  : std::max(lift.target, lift.value - step);
            rows.append(it.key());
        }
        if (lift.value == 0 && lift.target == 0)
            it = _lifts.erase(it);
        else
            ++it;
    }
    if (_ripple) {
        rows.append(_ripple->row);
        if (now - _ripple->startMs >= kCardStyle.rippleMs)
            _ripple.reset();
    }
    const bool moving = _ripple || std::any_of(_lifts.cbegin(), _lifts.cend(),
                                               [](const Lift& l) { return l.value != l.target; });
    if (!moving)
        _timer.stop();
    if (!rows.isEmpty())
        emit moved(rows);
}

// ---- delegate

Card CardDelegate::cardFor(const CatalogueModel& model, int row, bool hovered) {
    Card card;
    card.entry = model.entryAt(row);
    card.liveStyle = model.liveStyle();
    card.favourite = model.isFavourite(row);
    card.focused = row == model.focusedRow();
    card.hovered = hovered;
    card.reduceMotion = model.reduceMotion();
    card.progress = model.progressAt(row);
    card.hasInfo = model.hasInfo();
    card.nowSeconds = nowSeconds();
    card.onAir = model.onAirAt(row);
    return card;
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CatalogueModel*>(index.model());
    if (!model || index.row() >= model->count())
        return;
    const int row = index.row();
    Card card = cardFor(*model, row, option.state.testFlag(QStyle::State_MouseOver));
    // The keyboard's card is marked only while the grid has the keyboard.
    card.focused = card.focused && option.state.testFlag(QStyle::State_HasFocus);
    const double lift = _motion && !card.reduceMotion ? _motion->lift(row) : 0.0;
    const std::optional<CardRipple> ripple = _motion ? _motion->ripple(row) : std::nullopt;
    const ImageLoader& loader = ImageLoader::instance();
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    _lastPaint = paintCard(*painter, card, option.rect, lift, ripple, loader.peek(card.entry.logo()), dpr,
                           loader.nowMs());
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return option.rect.size();
}

// ---- grid

CardGridView::CardGridView(QWidget* parent)
    : QAbstractItemView(parent), _delegate(new CardDelegate(this)), _motion(new CardMotion(this)) {
    _delegate->setMotion(_motion);
    setItemDelegate(_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(false);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
    _fadeFrames.setInterval(kFrameMs);
    _fadeFrames.setSingleShot(true);
    connect(&_fadeFrames, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    _wantSoon.setSingleShot(true);
    _wantSoon.setInterval(0);
    connect(&_wantSoon, &QTimer::timeout, this, &CardGridView::_wantPictures);
    connect(_motion, &CardMotion::moved, this, [this](const QList<int>& rows) {
        for (int row : rows)
            _updateTile(row);
    });
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, this, [this](const QString& address) {
        if (_wanted.contains(address))
            viewport()->update();
    });
    connect(&SharedShimmerTicker::instance(), &SharedShimmerTicker::phaseChanged, this, [this]() {
        if (!_loadingRegion.isEmpty())
            viewport()->update(_loadingRegion);
    });
    setModel(new CatalogueModel(this));
}

CardGridView::~CardGridView() {
    _followShimmer(false);
}

void CardGridView::setModel(QAbstractItemModel* model) {
    QAbstractItemView::setModel(model);
    _catalogue = qobject_cast<CatalogueModel*>(model);
    relayout();
}

void CardGridView::setLook(const GridLook& look) {
    _look = look;
    relayout();
}

void CardGridView::setEmbedded(bool embedded) {
    _embedded = embedded;
    setVerticalScrollBarPolicy(embedded ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setFocusPolicy(embedded ? Qt::NoFocus : Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, embedded ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(embedded);
    setSizePolicy(policy);
    relayout();
}

void CardGridView::setHeader(QWidget* header) {
    if (_header == header)
        return;
    if (_header)
        _header->deleteLater();
    _header = header;
    if (header) {
        header->setParent(viewport());
        header->show();
    }
    relayout();
}

void CardGridView::setFooter(QWidget* footer) {
    if (_footer == footer)
        return;
    if (_footer)
        _footer->deleteLater();
    _footer = footer;
    if (footer) {
        footer->setParent(viewport());
        footer->show();
    }
    relayout();
}

int CardGridView::columns() const {
    return _metrics.columns;
}

int CardGridView::_childHeight(QWidget* child, int width) const {
    if (!child || child->isHidden())
        return 0;
    return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}

CardGridView::Metrics CardGridView::_metricsFor(int width) const {
    Metrics m;
    m.headerHeight = _childHeight(_header, width);
    m.footerHeight = _childHeight(_footer, width);
    const int count = _catalogue ? _catalogue->count() : 0;
    const double available = std::max(0, width - 2 * _look.marginSide);
    m.columns = library::gridColumns(available, _look.maxTileWidth, _look.spacing);
    m.tileWidth = std::max(0.0, (available - (m.columns - 1) * _look.spacing) / m.columns);
    m.tileHeight = m.tileWidth * _look.aspect.height() / std::max(1, _look.aspect.width());
    m.lines = count > 0 ? (count + m.columns - 1) / m.columns : 0;
    if (m.lines > 0) {
        m.gridHeight = int(std::ceil(_look.marginTop + m.lines * m.tileHeight + (m.lines - 1) * _look.spacing +
                                     _look.marginBottom));
    }
    return m;
}

int CardGridView::_scroll() const {
    return _embedded ? 0 : verticalScrollBar()->value();
}

//  header (continue strip)            headerHeight
//  -- 8 --
//  [card][card][card][card]           a line: tileHeight, then spacing
//  [card][card]
//  -- 24 --
//  footer (blocks of other sections)  footerHeight
QRect CardGridView::tileRect(int row) const {
    const Metrics& m = _metrics;
    if (row < 0 || m.columns <= 0)
        return {};
    const int column = row % m.columns;
    const int line = row / m.columns;
    double x = _look.marginSide + column * (m.tileWidth + _look.spacing);
    const double y = m.headerHeight + _look.marginTop + line * (m.tileHeight + _look.spacing) - _scroll();
    if (layoutDirection() == Qt::RightToLeft)
        x = viewport()->width() - x - m.tileWidth;
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(m.tileWidth)),
                 int(std::lround(m.tileHeight)));
}

int CardGridView::rowAt(const QPoint& point) const {
    const Metrics& m = _metrics;
    const int count = _catalogue ? _catalogue->count() : 0;
    if (count == 0 || m.tileWidth <= 0)
        return -1;
    const double y = point.y() + _scroll() - m.headerHeight - _look.marginTop;
    if (y < 0)
        return -1;
    const double lineStep = m.tileHeight + _look.spacing;
    const int line = int(y / lineStep);
    if (y - line * lineStep > m.tileHeight || line >= m.lines)
        return -1;
    double x = layoutDirection() == Qt::RightToLeft ? viewport()->width() - point.x() : point.x();
    x -= _look.marginSide;
    if (x < 0)
        return -1;
    const double columnStep = m.tileWidth + _look.spacing;
    const int column = int(x / columnStep);
    if (x - column * columnStep > m.tileWidth || column >= m.columns)
        return -1;
    const int row = line * m.columns + column;
    return row < count ? row : -1;
}

QList<int> CardGridView::visibleRows() const {
    QList<int> rows;
    const int count = _catalogue ? _catalogue->count() : 0;
    const Metrics& m = _metrics;
    if (count == 0 || m.lines == 0)
        return rows;
    const QRect seen = _embedded ? viewport()->visibleRegion().boundingRect() : viewport()->rect();
    if (seen.isEmpty())
        return rows;
    const double lineStep = m.tileHeight + _look.spacing;
    const double top = seen.top() + _scroll() - m.headerHeight - _look.marginTop;
    const double bottom = seen.bottom() + _scroll() - m.headerHeight - _look.marginTop;
    const int first = std::max(0, int(std::floor(top / lineStep)));
    const int last = std::min(m.lines - 1, int(std::floor(bottom / lineStep)));
    for (int line = first; line <= last; ++line) {
        for (int column = 0; column < m.columns; ++column) {
            const int row = line * m.columns + column;
            if (row >= count)
                break;
            rows.append(row);
        }
    }
    return rows;
}

void CardGridView::ensureRowVisible(int row) {
    if (_embedded || row < 0)
        return;
    const QRect tile = tileRect(row);
    const int room = _look.spacing;
    QScrollBar* bar = verticalScrollBar();
    if (tile.top() - room < 0)
        bar->setValue(bar->value() + tile.top() - room);
    else if (tile.bottom() + room > viewport()->height())
        bar->setValue(bar->value() + tile.bottom() + room - viewport()->height());
}

void CardGridView::relayout() {
    updateGeometries();
    viewport()->update();
    _scheduleWant();
}

void CardGridView::updateGeometries() {
    const int width = viewport()->width();
    const int oldTotal = _metrics.total();
    _metrics = _metricsFor(width);
    if (!_embedded) {
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, std::max(0, _metrics.total() - viewport()->height()));
        bar->setPageStep(viewport()->height());
        bar->setSingleStep(kScrollStep);
    } else if (oldTotal != _metrics.total()) {
        updateGeometry();
    }
    horizontalScrollBar()->setRange(0, 0);
    _placeChildren();
    if (_metrics.columns != _lastColumns) {
        _lastColumns = _metrics.columns;
        emit columnsChanged(_lastColumns);
    }
}

void CardGridView::_placeChildren() {
    const int width = viewport()->width();
    const int scroll = _scroll();
    if (_header && !_header->isHidden())
        _header->setGeometry(0, -scroll, width, _metrics.headerHeight);
    if (_footer && !_footer->isHidden())
        _footer->setGeometry(0, _metrics.headerHeight + _metrics.gridHeight - scroll, width, _metrics.footerHeight);
}

bool CardGridView::hasHeightForWidth() const {
    return _embedded;
}

int CardGridView::heightForWidth(int width) const {
    return _metricsFor(width).total();
}

QSize CardGridView::sizeHint() const {
    if (!_embedded)
        return QAbstractItemView::sizeHint();
    const int width = std::max(viewport()->width(), _look.maxTileWidth + 2 * _look.marginSide);
    return {width, heightForWidth(width)};
}

QSize CardGridView::minimumSizeHint() const {
    return _embedded ? QSize(0, 0) : QAbstractItemView::minimumSizeHint();
}

QRect CardGridView::visualRect(const QModelIndex& index) const {
    return index.isValid() ? tileRect(index.row()) : QRect();
}

void CardGridView::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid())
        ensureRowVisible(index.row());
}

QModelIndex CardGridView::indexAt(const QPoint& point) const {
    const int row = rowAt(point);
    return row >= 0 && model() ? model()->index(row, 0) : QModelIndex();
}

QModelIndex CardGridView::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    return currentIndex();
}

int CardGridView::horizontalOffset() const {
    return 0;
}

int CardGridView::verticalOffset() const {
    return _scroll();
}

bool CardGridView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void CardGridView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion CardGridView::visualRegionForSelection(const QItemSelection&) const {
    return {};
}

void CardGridView::reset() {
    QAbstractItemView::reset();
    _motion->clear();
    _loadingRegion = QRegion();
    relayout();
    if (viewport()->underMouse())
        _setHovered(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
    else
        _hovered = -1;
}

void CardGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (topLeft == bottomRight && roles.contains(int(CatalogueModel::Role::focused)) && _catalogue) {
        const int row = topLeft.row();
        const bool raised = row == _hovered || row == _catalogue->focusedRow();
        _motion->setRaised(row, raised && !_catalogue->reduceMotion(), isVisible());
        _updateTile(row);
        return;
    }
    viewport()->update();
}

void CardGridView::_updateTile(int row) {
    if (row < 0)
        return;
    viewport()->update(tileRect(row).adjusted(-kTileSlack, -kTileSlack - int(kCardStyle.lift), kTileSlack, kTileSlack));
}

void CardGridView::_setHovered(int row) {
    if (row == _hovered)
        return;
    const int old = _hovered;
    _hovered = row;
    const bool animate = _catalogue && !_catalogue->reduceMotion();
    for (int changed : {old, row}) {
        if (changed < 0)
            continue;
        const bool raised = changed == _hovered || (_catalogue && changed == _catalogue->focusedRow());
        _motion->setRaised(changed, raised && animate, animate);
        _updateTile(changed);
    }
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CardGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int count = _catalogue ? _catalogue->count() : 0;
    const Metrics& m = _metrics;
    if (count == 0 || m.lines == 0)
        return;
    const QRect exposed = event->rect();
    const double lineStep = m.tileHeight + _look.spacing;
    const double origin = m.headerHeight + _look.marginTop - _scroll();
    const int first = std::max(0, int(std::floor((exposed.top() - kTileSlack - origin) / lineStep)));
    const int last = std::min(m.lines - 1, int(std::floor((exposed.bottom() + kTileSlack + kCardStyle.lift - origin) / lineStep)));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    bool fading = false;
    for (int line = first; line <= last; ++line) {
        for (int column = 0; column < m.columns; ++column) {
            const int row = line * m.columns + column;
            if (row >= count)
                break;
            option.rect = tileRect(row);
            if (!option.rect.adjusted(0, -kTileSlack - int(kCardStyle.lift), 0, kTileSlack).intersects(exposed))
                continue;
            option.state = QStyle::State_Enabled;
            if (row == _hovered)
                option.state |= QStyle::State_MouseOver;
            if (row == _catalogue->focusedRow() && hasFocus())
                option.state |= QStyle::State_HasFocus;
            _delegate->paint(&painter, option, _catalogue->index(row));
            const PosterPaint shown = _delegate->lastPaint();
            if (shown == PosterPaint::loading)
                _loadingRegion += option.rect;
            else
                _loadingRegion -= option.rect;
            fading = fading || shown == PosterPaint::fading;
        }
    }
    _followShimmer(!_loadingRegion.isEmpty());
    if (fading)
        _fadeFrames.start();
}

void CardGridView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    _scheduleWant();
}

void CardGridView::scrollContentsBy(int, int) {
    _placeChildren();
    _loadingRegion = QRegion();
    viewport()->update();
    if (viewport()->underMouse())
        _setHovered(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
    _scheduleWant();
}

void CardGridView::mouseMoveEvent(QMouseEvent* event) {
    _setHovered(rowAt(event->position().toPoint()));
}

void CardGridView::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        _pressed = row;
        if (row >= 0)
            _motion->press(row, event->position());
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

void CardGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int row = rowAt(event->position().toPoint());
    const int pressed = _pressed;
    _pressed = -1;
    if (row < 0 || row != pressed || !_catalogue)
        return;
    const Card card = CardDelegate::cardFor(*_catalogue, row, true);
    const double lift = card.reduceMotion ? 0.0 : _motion->lift(row);
    switch (cardHitAt(card, QRectF(tileRect(row)).translated(0, -lift), event->position())) {
    case CardHit::favourite:
        emit favouriteTapped(row);
        break;
    case CardHit::info:
        emit infoTapped(row);
        break;
    case CardHit::card:
        emit tapped(row);
        break;
    case CardHit::none:
        break;
    }
}

void CardGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CardGridView::keyPressEvent(QKeyEvent* event) {
    if (_keyHandler && _keyHandler(event)) {
        event->accept();
        return;
    }
    if (!_embedded && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp)) {
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                                                                            : QAbstractSlider::SliderPageStepSub);
        event->accept();
        return;
    }
    event->ignore();
}

void CardGridView::wheelEvent(QWheelEvent* event) {
    if (_embedded) {
        event->ignore();
        return;
    }
    QAbstractItemView::wheelEvent(event);
}

bool CardGridView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        _setHovered(-1);
        break;
    case QEvent::LayoutRequest:
        // The header or the footer changed height.
        relayout();
        return true;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void CardGridView::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        relayout();
}

void CardGridView::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    viewport()->update();
}

void CardGridView::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void CardGridView::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    relayout();
}

void CardGridView::hideEvent(QHideEvent* event) {
    QAbstractItemView::hideEvent(event);
    _wantSoon.stop();
    _wanted.clear();
    ImageLoader::instance().release(this);
    _followShimmer(false);
    _loadingRegion = QRegion();
}

void CardGridView::_scheduleWant() {
    _wantSoon.start();
}

void CardGridView::_wantPictures() {
    ImageLoader& loader = ImageLoader::instance();
    QHash<QString, int> wanted;
    if (isVisible() && _catalogue) {
        const int width = library::decodeWidth(_metrics.tileWidth, devicePixelRatioF());
        const QList<int> rows = visibleRows();
        for (int row : rows) {
            const QString& logo = _catalogue->entryAt(row).logo();
            if (!logo.isEmpty())
                wanted.insert(logo, width);
        }
    }
    _wanted.clear();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        _wanted.insert(it.key().trimmed());
    loader.setWanted(this, wanted);
    // Grids inside the header and the footer move with this one's scrolling.
    for (QWidget* part : {_header.data(), _footer.data()}) {
        if (!part)
            continue;
        const QList<CardGridView*> inner = part->findChildren<CardGridView*>();
        for (CardGridView* grid : inner)
            grid->_scheduleWant();
        const QList<ContinueStrip*> strips = part->findChildren<ContinueStrip*>();
        for (ContinueStrip* strip : strips)
            strip->viewport()->update();
    }
}

void CardGridView::_followShimmer(bool on) {
    if (on == _shimmering)
        return;
    _shimmering = on;
    if (on)
        SharedShimmerTicker::instance().subscribe(this);
    else
        SharedShimmerTicker::instance().unsubscribe(this);
}

// ---- continue strip

namespace {

struct StripLook {
    int marginSide = tokens::kSpace.xl;
};
constexpr StripLook kStrip{};

} // namespace

ContinueStrip::ContinueStrip(QWidget* parent) : QAbstractItemView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(ScrollPerPixel);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    _fadeFrames.setInterval(kFrameMs);
    _fadeFrames.setSingleShot(true);
    connect(&_fadeFrames, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, this, [this]() { viewport()->update(); });
    connect(&SharedShimmerTicker::instance(), &SharedShimmerTicker::phaseChanged, this, [this]() {
        if (_loading)
            viewport()->update();
    });
    setModel(new ContinueModel(this));
}

ContinueStrip::~ContinueStrip() {
    _followShimmer(false);
}

void ContinueStrip::setModel(QAbstractItemModel* model) {
    QAbstractItemView::setModel(model);
    _rows = qobject_cast<ContinueModel*>(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, [this]() {
            updateGeometries();
            viewport()->update();
            _wantPictures();
        });
    }
    updateGeometries();
}

QSize ContinueStrip::sizeHint() const {
    return {kCardStyle.continueWidth * 3, kCardStyle.continueHeight + horizontalScrollBar()->sizeHint().height()};
}

QRect ContinueStrip::tileRect(int row) const {
    const CardStyle& s = kCardStyle;
    int x = kStrip.marginSide + row * (s.continueWidth + s.stripGap) - horizontalScrollBar()->value();
    if (layoutDirection() == Qt::RightToLeft)
        x = viewport()->width() - x - s.continueWidth;
    return QRect(x, 0, s.continueWidth, s.continueHeight);
}

int ContinueStrip::rowAt(const QPoint& point) const {
    const int count = _rows ? int(_rows->rows().size()) : 0;
    for (int row = 0; row < count; ++row) {
        if (tileRect(row).contains(point))
            return row;
    }
    return -1;
}

void ContinueStrip::updateGeometries() {
    const CardStyle& s = kCardStyle;
    const int count = _rows ? int(_rows->rows().size()) : 0;
    const int content = count > 0 ? 2 * kStrip.marginSide + count * s.continueWidth + (count - 1) * s.stripGap : 0;
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->width()));
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(s.continueWidth / 2);
}

void ContinueStrip::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int count = _rows ? int(_rows->rows().size()) : 0;
    const ImageLoader& loader = ImageLoader::instance();
    bool loading = false;
    bool fading = false;
    for (int row = 0; row < count; ++row) {
        const QRect tile = tileRect(row);
        if (!tile.intersects(event->rect()))
            continue;
        const Progress& progress = _rows->rowAt(row);
        ContinueCard card{progress.name, progress.logo, library::progressFraction(progress)};
        const PosterPaint shown =
            paintContinueCard(painter, card, tile, loader.peek(card.logo), devicePixelRatioF(), loader.nowMs());
        loading = loading || shown == PosterPaint::loading;
        fading = fading || shown == PosterPaint::fading;
    }
    _loading = loading;
    _followShimmer(loading);
    if (fading)
        _fadeFrames.start();
}

void ContinueStrip::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    _wantPictures();
}

void ContinueStrip::scrollContentsBy(int, int) {
    viewport()->update();
    _wantPictures();
}

void ContinueStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = rowAt(event->position().toPoint());
        event->accept();
        return;
    }
    event->ignore();
}

void ContinueStrip::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0 && row == _pressed)
        emit tapped(row);
    _pressed = -1;
}

void ContinueStrip::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(rowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ContinueStrip::wheelEvent(QWheelEvent* event) {
    // A plain vertical turn scrolls the page; sideways turns (or with Shift) scroll the strip.
    const QPoint delta = event->angleDelta();
    if (delta.x() == 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    bar->setValue(bar->value() - step);
    event->accept();
}

void ContinueStrip::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    _wantPictures();
}

void ContinueStrip::hideEvent(QHideEvent* event) {
    QAbstractItemView::hideEvent(event);
    ImageLoader::instance().release(this);
    _followShimmer(false);
}

void ContinueStrip::_wantPictures() {
    QHash<QString, int> wanted;
    const int count = _rows ? int(_rows->rows().size()) : 0;
    if (isVisible()) {
        const QRect seen = viewport()->visibleRegion().boundingRect();
        const int width = library::decodeWidth(kCardStyle.continueWidth, devicePixelRatioF());
        for (int row = 0; row < count; ++row) {
            const QString& logo = _rows->rowAt(row).logo;
            if (!logo.isEmpty() && tileRect(row).intersects(seen))
                wanted.insert(logo, width);
        }
    }
    ImageLoader::instance().setWanted(this, wanted);
}

void ContinueStrip::_followShimmer(bool on) {
    if (on == _shimmering)
        return;
    _shimmering = on;
    if (on)
        SharedShimmerTicker::instance().subscribe(this);
    else
        SharedShimmerTicker::instance().unsubscribe(this);
}

QRect ContinueStrip::visualRect(const QModelIndex& index) const {
    return index.isValid() ? tileRect(index.row()) : QRect();
}

void ContinueStrip::scrollTo(const QModelIndex&, ScrollHint) {}

QModelIndex ContinueStrip::indexAt(const QPoint& point) const {
    const int row = rowAt(point);
    return row >= 0 && model() ? model()->index(row, 0) : QModelIndex();
}

QModelIndex ContinueStrip::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    return currentIndex();
}

int ContinueStrip::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int ContinueStrip::verticalOffset() const {
    return 0;
}

bool ContinueStrip::isIndexHidden(const QModelIndex&) const {
    return false;
}

void ContinueStrip::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion ContinueStrip::visualRegionForSelection(const QItemSelection&) const {
    return {};
}
