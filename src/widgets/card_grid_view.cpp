/*
 * Shows catalogue cards in a scrolling grid and continue-watching cards in a strip, both as
 * painted tiles rather than child widgets. In the grid, hover and focus changes go through
 * `_raise` to CardMotion, whose timer moves each lift and reports the rows to repaint; `paintTile`
 * then reads lift and ripple back by row. A tap is tested against the card at that same lift, so
 * the controls answer where they are seen. Motion is keyed by row number and is therefore dropped
 * when the model resets.
 */
#include "widgets/card_grid_view.h"

#include "core/rules/library_rules.h"
#include "widgets/image_loader.h"

#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <cmath>

namespace {

// About sixty frames a second. The movement is computed from elapsed time, so a late frame makes a
// larger step instead of slowing the motion.
constexpr int kFrameMs = 16;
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

// Sets where the card is heading; `_tick` does the moving. A row not yet known starts flat, since
// the hash creates its entry with zeros, and a negative row is ignored.
void CardMotion::setRaised(int row, bool raised, bool animate) {
    if (row < 0)
        return;
    const double target = raised ? kCardStyle.lift : 0.0;
    Lift& lift = _lifts[row];
    lift.target = target;
    if (!animate)
        lift.value = target;
    // Already there, so no timer is needed. A raised entry stays because it holds the card's
    // height; a flat one is dropped, as `lift` reads a missing row as 0.
    if (lift.value == lift.target) {
        if (lift.value == 0)
            _lifts.remove(row);
        return;
    }
    // After an idle time `_lastMs` is old, and without this the first tick would count the whole
    // pause and jump to the target. While the timer runs the value must stay as it is.
    if (!_timer.isActive()) {
        _lastMs = _clock.elapsed();
        _timer.start();
    }
}

double CardMotion::lift(int row) const {
    const auto it = _lifts.constFind(row);
    return it == _lifts.cend() ? 0.0 : it->value;
}

// One ripple exists at a time: a new press replaces the one still spreading, on whichever row it
// was.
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
    // A paint can come after the ripple's time is over but before the tick that removes it, hence
    // the clamp to 1.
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
    // Linear motion: the full lift takes `liftMs`, so a tick after a quarter of that time moves a
    // card by a quarter of the lift.
    const double step = kCardStyle.lift * double(now - _lastMs) / kCardStyle.liftMs;
    _lastMs = now;
    QList<int> rows;
    for (auto it = _lifts.begin(); it != _lifts.end();) {
        Lift& lift = it.value();
        if (lift.value != lift.target) {
            // Stopping exactly on the target, never past it, is what makes the plain comparisons
            // of doubles here and in `setRaised` work.
            lift.value = lift.value < lift.target ? std::min(lift.target, lift.value + step)
                                                  : std::max(lift.target, lift.value - step);
            rows.append(it.key());
        }
        if (lift.value == 0 && lift.target == 0)
            it = _lifts.erase(it);
        else
            ++it;
    }
    // The row is reported on the ripple's last tick too, after which it is gone, so that the card
    // is painted once more without it.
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

// ---- grid

Card cardFor(const CatalogueModel& model, int row, bool hovered) {
    Card card;
    card.entry = model.entryAt(row);
    card.liveStyle = model.liveStyle();
    card.favourite = model.isFavourite(row);
    card.focused = row == model.focusedRow();
    card.hovered = hovered;
    card.reduceMotion = model.reduceMotion();
    card.progress = model.progressAt(row);
    card.hasInfo = model.hasInfo();
    // Read at each call, so whether an item still counts as new is judged at the time of painting.
    card.nowSeconds = nowSeconds();
    card.onAir = model.onAirAt(row);
    return card;
}

CardGridView::CardGridView(QWidget* parent)
    : PaintedTiles(TileFlow::grid, kCardGridLook, parent), _motion(new CardMotion(this)) {
    // The screen moves the keyboard's card through the model.
    setOwnsCurrent(false);
    connect(_motion, &CardMotion::moved, this, [this](const QList<int>& rows) {
        for (int row : rows)
            updateTile(row);
    });
    // Called from the constructor, this runs the grid's own `setModel`, not one a subclass may
    // override.
    setModel(new CatalogueModel(this));
}

// A model of another type leaves `_catalogue` null.
void CardGridView::setModel(QAbstractItemModel* model) {
    PaintedTiles::setModel(model);
    _catalogue = qobject_cast<CatalogueModel*>(model);
    relayout();
}

int CardGridView::currentRow() const {
    return _catalogue ? _catalogue->focusedRow() : -1;
}

// The old header is deleted later, not at once, so it can be replaced from within one of its own
// signals. Null just removes it. Setting the same widget again does nothing, which keeps it from
// being deleted while in use.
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

// `isHidden` is true only for a child hidden explicitly, so the height also counts before the grid
// itself has been shown.
int CardGridView::_childHeight(QWidget* child, int width) const {
    if (!child || child->isHidden())
        return 0;
    return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}

int CardGridView::heightAbove(int width) const {
    return _childHeight(_header, width);
}

int CardGridView::heightBelow(int width) const {
    return _childHeight(_footer, width);
}

// The children sit in the viewport and are moved against the scroll position. With 100 above the
// tiles, 600 of tiles and a scroll of 250, the header lies at -250 and the footer at 450.
void CardGridView::placeChildren() {
    const int width = viewport()->width();
    const int scroll = scrollDown();
    if (_header && !_header->isHidden())
        _header->setGeometry(0, -scroll, width, aboveTiles());
    if (_footer && !_footer->isHidden())
        _footer->setGeometry(0, aboveTiles() + tilesHeight() - scroll, width, belowTiles());
}

QMargins CardGridView::tileBleed() const {
    // The top needs more room because a raised card is painted above its own tile.
    return {kTileSlack, kTileSlack + int(kCardStyle.lift), kTileSlack, kTileSlack};
}

QString CardGridView::pictureAt(int row) const {
    return _catalogue ? _catalogue->entryAt(row).logo() : QString();
}

PosterPaint CardGridView::paintTile(QPainter& painter, int row, const QRect& tile, TileState state) {
    Card card = cardFor(*_catalogue, row, state.hovered);
    // The keyboard's card is marked only while the grid has the keyboard.
    card.focused = state.current;
    const double lift = card.reduceMotion ? 0.0 : _motion->lift(row);
    const ImageLoader& loader = ImageLoader::instance();
    return paintCard(painter, card, tile, lift, _motion->ripple(row), loader.peek(card.entry.logo()),
                     devicePixelRatioF(), loader.nowMs());
}

// Works out the state afresh instead of being told it, so a card the pointer leaves stays up while
// it is still the focused one. With reduced motion the target is always flat. The repaint is
// needed even then, as the highlight changes without any movement.
void CardGridView::_raise(int row, bool animate) {
    const bool raised = row == hoveredRow() || (_catalogue && row == _catalogue->focusedRow());
    const bool still = _catalogue && _catalogue->reduceMotion();
    _motion->setRaised(row, raised && !still, animate);
    updateTile(row);
}

// Either row may be negative, meaning no card. `hoveredRow()` must already give the new row here,
// or `_raise` would keep the old card up.
void CardGridView::hoverChanged(int previous, int now) {
    const bool animate = _catalogue && !_catalogue->reduceMotion();
    for (int changed : {previous, now}) {
        if (changed >= 0)
            _raise(changed, animate);
    }
}

void CardGridView::tilePressed(int row, const QPointF& position) {
    _motion->press(row, position);
}

void CardGridView::tileTapped(int row, const QPointF& position) {
    if (!_catalogue)
        return;
    // Treated as hovered because the pointer is on it, so the controls that show only on a
    // highlighted card can be hit.
    const Card card = cardFor(*_catalogue, row, true);
    const double lift = card.reduceMotion ? 0.0 : _motion->lift(row);
    // The tile is moved up by the current lift, as in painting: a tile at 100 raised by 3 is
    // tested at 97.
    switch (cardHitAt(card, QRectF(tileRect(row)).translated(0, -lift), position)) {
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

// Arrow keys are not handled here: what the handler leaves, apart from the page keys of a grid
// that scrolls itself, is ignored and so reaches the parent.
void CardGridView::keyPressEvent(QKeyEvent* event) {
    if (_keyHandler && _keyHandler(event)) {
        event->accept();
        return;
    }
    if (!embedded() && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp)) {
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                                                                            : QAbstractSlider::SliderPageStepSub);
        event->accept();
        return;
    }
    event->ignore();
}

void CardGridView::reset() {
    // After a reset a row number may stand for another card, which would otherwise inherit the
    // lift or ripple.
    _motion->clear();
    PaintedTiles::reset();
}

void CardGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // Only a change of one row that names the focused role takes the short way, animated if the
    // grid is visible. An empty role list, which in Qt means that everything may have changed,
    // repaints the whole viewport.
    if (topLeft == bottomRight && roles.contains(int(CatalogueModel::Role::focused)) && _catalogue) {
        _raise(topLeft.row(), isVisible());
        return;
    }
    viewport()->update();
}

// ---- continue strip

ContinueStrip::ContinueStrip(QWidget* parent) : PaintedTiles(TileFlow::strip, kContinueLook, parent) {
    // The strip takes no keyboard focus, neither by click nor by Tab.
    setFocusPolicy(Qt::NoFocus);
    setModel(new ContinueModel(this));
}

void ContinueStrip::setModel(QAbstractItemModel* model) {
    PaintedTiles::setModel(model);
    _rows = qobject_cast<ContinueModel*>(model);
    relayout();
}

QString ContinueStrip::pictureAt(int row) const {
    return _rows->rowAt(row).logo;
}

// The tile state is not used, so a strip card looks the same hovered or not.
PosterPaint ContinueStrip::paintTile(QPainter& painter, int row, const QRect& tile, TileState) {
    const Progress& progress = _rows->rowAt(row);
    const ContinueCard card{progress.name, progress.logo, library::progressFraction(progress)};
    const ImageLoader& loader = ImageLoader::instance();
    return paintContinueCard(painter, card, tile, loader.peek(card.logo), devicePixelRatioF(), loader.nowMs());
}
