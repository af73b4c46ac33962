/*
 * Supplies the data, painting and list view for guide rows and recent-channel cards.
 * GuideChannelModel and RecentChannelModel answer roles, and the two delegates draw from those
 * roles alone, with the logo role shared so that one view class serves both lists. Programme text
 * is not stored: each read goes through the lookup and the time last given to setNow.
 * GuideListView gathers scrolling, resizing, showing and model resets into one deferred pass that
 * tells ImageLoader which logos it wants, then announces rowsShown. Painting takes whatever
 * ImageLoader holds at that moment, and imageReady triggers a repaint.
 */
#include "views/guide_list.h"

#include "core/rules/epg_rules.h"
#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/image_loader.h"
#include "widgets/poster_image.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The name, programme and next looks supply font and colour through the line helper in the row
// painter. For number and recent just the size and weight are read, as their pens are set directly
// where they are drawn.
struct GuideText {
    TextLook number{11, QFont::Bold, TextTone::muted};
    TextLook name{13.5, QFont::DemiBold};
    TextLook programme{12, QFont::Normal, TextTone::muted};
    TextLook next{11.5, QFont::Normal, TextTone::muted};
    TextLook recent{12, QFont::Medium};
};
constexpr GuideText kText{};

QFont fontOf(const TextLook& look) { return appFont(look.pointSize, look.weight); }

// Converts a logical width to device pixels, rounding up so the decoded logo is not narrower than
// the space it fills: 56 at a ratio of 1.1 gives 61.6, so 62.
int logoDecodeWidth(int logical, qreal ratio) { return int(std::ceil(logical * ratio)); }

// A box of `size` inside `outer` at the start edge (mirrored for right-to-left), centred vertically.
QRect startBox(const QRect& outer, int offset, const QSize& size, bool rtl) {
    // QRect::right() is the last pixel inside, hence the + 1. In a card 400 wide starting at 0, a
    // 56 wide logo at offset 40 lands at x 40, or at 400 - 40 - 56 = 304 when mirrored, which
    // leaves the same 40 on the right.
    const int x = rtl ? outer.right() + 1 - offset - size.width() : outer.left() + offset;
    return QRect(x, outer.top() + (outer.height() - size.height()) / 2, size.width(), size.height());
}

} // namespace

GuideChannelModel::GuideChannelModel(Lookup lookup, QObject* parent)
    : QAbstractListModel(parent), _lookup(std::move(lookup)) {}

// Each number in rows must be a valid position in live, because entryAt and the index built below
// use it unchecked.
void GuideChannelModel::setChannels(const EntryList& live, const QList<int>& rows) {
    // Compares the list's buffer address instead of its entries, which is cheap. The model's own
    // copy keeps that buffer alive, so its address cannot be reused by another list; equal entries
    // in a different buffer count as a change.
    const bool same = rows == _rows && live.constData() == _live.constData() && live.size() == _live.size();
    if (same) {
        // Unchanged rows are only repainted, since a reset would drop the view's current row and
        // selection. An empty list has no last row to build an index from.
        if (!_rows.isEmpty())
            emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    beginResetModel();
    _live = live;
    _rows = rows;
    // The index maps keys to row numbers, so it is rebuilt with the rows and inside the reset,
    // before views can ask again.
    _rowsById.clear();
    _rowsById.reserve(_rows.size());
    for (int row = 0; row < _rows.size(); ++row) {
        _rowsById.insert(epg::programmeKey(_live[_rows[row]]), row);
    }
    endResetModel();
}

// Stores the time without signalling. Rows show it when they are next painted, for instance after
// setChannels is called with the same list and rows.
void GuideChannelModel::setNow(qint64 now) { _now = now; }

// Several channels can share one programme key. QMultiHash keeps equal keys next to each other, so
// the loop starts at the first match and stops at the first different key; an unknown key emits
// nothing.
void GuideChannelModel::programmeChanged(const QString& key) {
    for (auto it = _rowsById.constFind(key); it != _rowsById.constEnd() && it.key() == key; ++it)
        emit dataChanged(index(*it), index(*it));
}

int GuideChannelModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant GuideChannelModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entryAt(row).name();
    case numberRole:
        // The number is the place in the full live list, not in the rows shown: rows {4, 9} are
        // numbered 5 and 10.
        return _rows[row] + 1;
    case logoRole:
        return entryAt(row).logo();
    case programmeRole:
        return programmeText(row);
    case progressRole:
        return progressOf(row);
    case nextRole:
        return nextText(row);
    default:
        return {};
    }
}

// A null lookup result means the programme has not arrived and gives the loading text; a list
// without a current item gives the no-guide text. The pointer is fetched afresh on each call and
// not kept.
QString GuideChannelModel::programmeText(int row) const {
    const QList<EpgItem>* items = _lookup(epg::programmeKey(entryAt(row)));
    const int now = items ? epg::nowIndex(*items, _now) : -1;
    if (now < 0) {
        const bool loading = !items;
        return Strings::of().t(loading ? QStringLiteral("guide.loadingGuide") : QStringLiteral("guide.noGuide"));
    }
    const EpgItem& item = (*items)[now];
    return item.title + epg::timeRange(item);
}

double GuideChannelModel::progressOf(int row) const {
    const QList<EpgItem>* items = _lookup(epg::programmeKey(entryAt(row)));
    const int now = items ? epg::nowIndex(*items, _now) : -1;
    // An item that ends at or before its start has no length to measure progress against, so it
    // gets no bar.
    if (now < 0 || (*items)[now].start >= (*items)[now].end)
        return -1;
    return epg::progress((*items)[now], _now);
}

QString GuideChannelModel::nextText(int row) const {
    const QList<EpgItem>* items = _lookup(epg::programmeKey(entryAt(row)));
    // Without a current programme the next one is withheld too, so the loading or no-guide line
    // stands alone.
    if (!items || epg::nowIndex(*items, _now) < 0)
        return QString();
    const int next = epg::nextIndex(*items, _now);
    return next < 0 ? QString() : Strings::of().f(QStringLiteral("guide.next"), (*items)[next].title);
}

//  | 12 | 17 | logo 56x40 | 12 | Name .................................. | 12 | > | 12 |
//  |    |    |            |    | Programme  ·  21:00–22:00 (muted)       |    |   |    |
//  |    |    |            |    | ========------ (3 high)                 |    |   |    |
//  |    |    |            |    | Next: Title (muted)                     |    |   |    |
//  The card leaves `rowGap` free below it; number and logo share the 84-wide leading box.
void GuideRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const GuideStyle& s = kGuideStyle;
    const AppPalette& p = currentPalette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The item is 84 high, the card 76; the 8 left below form the gap between rows.
    const QRect card = option.rect.adjusted(0, 0, 0, -s.rowGap);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & (QStyle::State_HasFocus | QStyle::State_Selected);
    painter->setPen(QPen(focused ? p.accent : p.outline, focused ? 2 : 1));
    painter->setBrush(hovered ? p.surfaceRaised : p.surface);
    // The half-pixel inset puts a one-pixel outline on pixel centres, which keeps it sharp.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadius.card, tokens::kRadius.card);

    const bool rtl = option.direction == Qt::RightToLeft;
    const qreal ratio = painter->device()->devicePixelRatioF();
    // AlignAbsolute stops Qt from mirroring the alignment itself. The side is already picked from
    // rtl here, so a second flip would undo it.
    const int textAlign = int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | (rtl ? int(Qt::AlignRight) : int(Qt::AlignLeft));

    // Leading: number then logo.
    const QRect numberBox = startBox(card, s.rowPadding, QSize(s.numberWidth, card.height()), rtl);
    const QFont numberFont = fontOf(kText.number);
    painter->setFont(numberFont);
    painter->setPen(withOpacity(p.textMuted, 0.8));
    painter->drawText(numberBox, int(Qt::AlignCenter), index.data(GuideChannelModel::numberRole).toString());
    // The logo sits against the end of the leading box: 12 + 84 - 56 = 40, so it spans 40 to 96
    // from the start edge.
    const QRect logoBox = startBox(card, s.rowPadding + s.leadingWidth - s.logo.width(), s.logo, rtl);
    {
        // The clip rounds the logo's corners. The inner save and restore lift it again before the
        // icon and texts are drawn.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(logoBox), tokens::kRadius.small, tokens::kRadius.small);
        painter->save();
        painter->setClipPath(clip);
        const ImageLoader& loader = ImageLoader::instance();
        paintPoster(*painter, QRectF(logoBox), loader.peek(index.data(GuideChannelModel::logoRole).toString()),
                    PosterFit::contain, glyph::tv, ratio, loader.nowMs());
        painter->restore();
    }

    // Trailing play icon.
    const QRect playBox = startBox(card, card.width() - s.rowPadding - s.playIcon, QSize(s.playIcon, s.playIcon), rtl);
    painter->drawPixmap(playBox, cachedIconPixmap(glyph::play, hovered ? p.accent : p.textMuted, s.playIcon, ratio));

    // Texts between.
    const int textStart = s.rowPadding + s.leadingWidth + s.rowPadding;
    // Leaves padding on both sides of the play icon. For a card 400 wide the text starts at 108
    // and gets 400 - 108 - 24 - 24 = 244, ending 12 before the icon at 364. Very narrow cards get
    // 0, not a negative width.
    const int textWidth = std::max(0, card.width() - textStart - 2 * s.rowPadding - s.playIcon);
    const int textX = rtl ? card.right() + 1 - textStart - textWidth : card.left() + textStart;
    const QFontMetrics nameMetrics(fontOf(kText.name));
    const QFontMetrics lineMetrics(fontOf(kText.programme));
    const QFontMetrics nextMetrics(fontOf(kText.next));
    const QString next = index.data(GuideChannelModel::nextRole).toString();
    const double progress = index.data(GuideChannelModel::progressRole).toDouble();
    // Adds up the block's height before drawing so it can be centred. The parts and gaps counted
    // here must match the steps that advance y below, or the block sits off centre.
    int height = nameMetrics.height() + lineMetrics.height();
    if (progress >= 0)
        height += s.lineGap + s.progressHeight;
    if (!next.isEmpty())
        height += s.lineGap + nextMetrics.height();
    int y = card.top() + (card.height() - height) / 2;
    // Draws one elided line at y and moves y down by its height, so the order of calls is the
    // order on screen.
    const auto line = [&](const TextLook& look, const QFontMetrics& metrics, const QString& text) {
        painter->setFont(fontOf(look));
        painter->setPen(textColor(p, look));
        painter->drawText(QRect(textX, y, textWidth, metrics.height()), textAlign,
                          metrics.elidedText(text, Qt::ElideRight, textWidth));
        y += metrics.height();
    };
    line(kText.name, nameMetrics, index.data(Qt::DisplayRole).toString());
    line(kText.programme, lineMetrics, index.data(GuideChannelModel::programmeRole).toString());
    if (progress >= 0) {
        y += s.lineGap;
        // The bar shrinks with the text when there is less than its full width. At progress 0.25 a
        // 220 wide track is filled for 55.
        const int w = std::min(s.progressWidth, textWidth);
        const QRectF track(rtl ? textX + textWidth - w : textX, y, w, s.progressHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(p.text, 0.12));
        painter->drawRoundedRect(track, 1.5, 1.5);
        QRectF done = track;
        done.setWidth(track.width() * progress);
        // Right-to-left fills from the right edge. QRectF::right() is the true edge, so no + 1 is
        // needed here.
        if (rtl)
            done.moveRight(track.right());
        painter->setBrush(p.accent);
        painter->drawRoundedRect(done, 1.5, 1.5);
        y += s.progressHeight;
    }
    if (!next.isEmpty()) {
        y += s.lineGap;
        line(kText.next, nextMetrics, next);
    }
    painter->restore();
}

// The height includes the gap that paint leaves free. GuideListView::visibleRows divides by this
// height, so it must stay the same for all rows and independent of the option.
QSize GuideRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kGuideStyle.leadingWidth * 4, kGuideStyle.rowHeight + kGuideStyle.rowGap};
}

// Compares uids in order, so the same channels in the same order keep the model, and with it the
// view's selection, untouched. Swapping two channels counts as a change and resets it.
void RecentChannelModel::setChannels(const EntryList& channels) {
    QStringList before, after;
    for (const Entry& e : _channels)
        before.append(e.uid());
    for (const Entry& e : channels)
        after.append(e.uid());
    if (before == after)
        return;
    beginResetModel();
    _channels = channels;
    endResetModel();
}

int RecentChannelModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_channels.size());
}

QVariant RecentChannelModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _channels.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return _channels[index.row()].name();
    if (role == GuideChannelModel::logoRole)
        return _channels[index.row()].logo();
    return {};
}

//  | 8 | logo 44x40 | 8 | Name in at most     | 8 |   150 wide, 72 high, 8 free after it
//  |   |            |   | two lines           |   |
void RecentCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const GuideStyle& s = kGuideStyle;
    const AppPalette& p = currentPalette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool rtl = option.direction == Qt::RightToLeft;
    QRect card = option.rect;
    // The item is 158 wide, the card 150. The spare 8 falls after the card, so right-to-left moves
    // the card to the item's right edge.
    card.setWidth(s.recentWidth);
    if (rtl)
        card.moveRight(option.rect.right());
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & (QStyle::State_HasFocus | QStyle::State_Selected);
    painter->setPen(QPen(focused ? p.accent : p.outline, focused ? 2 : 1));
    painter->setBrush(hovered ? p.surfaceRaised : p.surface);
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadius.card, tokens::kRadius.card);
    const QRect logoBox = startBox(card, s.recentGap, s.recentLogo, rtl);
    const ImageLoader& loader = ImageLoader::instance();
    paintPoster(*painter, QRectF(logoBox), loader.peek(index.data(GuideChannelModel::logoRole).toString()),
                PosterFit::contain, glyph::tv, painter->device()->devicePixelRatioF(), loader.nowMs());
    const int textStart = s.recentGap + s.recentLogo.width() + s.recentGap;
    // Comes to 150 - 60 - 8 = 82 for the name.
    const int textWidth = std::max(0, card.width() - textStart - s.recentGap);
    const QRect textBox(rtl ? card.left() + s.recentGap : card.left() + textStart, card.top() + s.recentGap, textWidth,
                        card.height() - 2 * s.recentGap);
    const QFont font = fontOf(kText.recent);
    const QFontMetrics metrics(font);
    // At most two lines: the second is cut with an ellipsis.
    QString name = index.data(Qt::DisplayRole).toString();
    QString first = name;
    QString second;
    if (metrics.horizontalAdvance(name) > textWidth) {
        int cut = int(name.size());
        // Shortens the name until it fits, but keeps at least one character so the first line is
        // not empty and the loop ends.
        while (cut > 1 && metrics.horizontalAdvance(name.left(cut)) > textWidth)
            --cut;
        // Prefers to break at the last space that fits. If "Sports World E" fits of "Sports World
        // Extra", the space at 12 gives "Sports World" and "Extra". A name without a space is cut
        // inside the word, and a space at position 0 is ignored because it would leave the first
        // line empty.
        const int space = int(name.left(cut).lastIndexOf(QLatin1Char(' ')));
        if (space > 0)
            cut = space;
        first = name.left(cut);
        second = metrics.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, textWidth);
    }
    painter->setFont(font);
    painter->setPen(p.text);
    const int align = int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | (rtl ? int(Qt::AlignRight) : int(Qt::AlignLeft));
    // A remainder of blanks trims to nothing and counts as one line, so the name stays centred.
    const int lines = second.isEmpty() ? 1 : 2;
    const int top = textBox.top() + (textBox.height() - lines * metrics.height()) / 2;
    painter->drawText(QRect(textBox.left(), top, textWidth, metrics.height()), align, first);
    if (!second.isEmpty())
        painter->drawText(QRect(textBox.left(), top + metrics.height(), textWidth, metrics.height()), align, second);
    painter->restore();
}

// The gap is part of the width, which spaces the cards without any setting on the view.
QSize RecentCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kGuideStyle.recentWidth + kGuideStyle.recentGap, kGuideStyle.recentHeight};
}

GuideListView::GuideListView(QWidget* parent) : QListView(parent), _soon(new QTimer(this)) {
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Makes the scroll bar count pixels, which visibleRows needs when it divides the value by the
    // row height.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    // With a zero interval the timer fires once control returns to the event loop, so a burst of
    // scroll or resize events ends in a single pass.
    _soon->setSingleShot(true);
    _soon->setInterval(0);
    connect(_soon, &QTimer::timeout, this, [this]() {
        _wantLogos();
        emit rowsShown();
    });
    // Repaints the whole viewport for any finished image, without checking whether it belongs to a
    // row in sight.
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, this, [this]() { viewport()->update(); });
    // `activated` is not used: a style that activates on a single click sends it beside `clicked` for
    // the same press, and a double click sends it after the click has already chosen the row.
    connect(this, &QListView::clicked, this, &GuideListView::chosen);
}

// The loader records wishes under this view's address, so they are withdrawn before the address
// becomes invalid.
GuideListView::~GuideListView() { ImageLoader::instance().release(this); }

void GuideListView::keyPressEvent(QKeyEvent* event) {
    // Enter is consumed here and does not reach the base class. While an item is being edited it
    // passes through, leaving the key to the editor.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
        state() != EditingState) {
        emit chosen(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// Counts partly visible rows too. With rows 84 high, scrolled to 100 in a viewport 300 high, first
// is 100 / 84 = 1 and last is 399 / 84 = 4, given enough rows.
std::pair<int, int> GuideListView::visibleRows() const {
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0 || !isVisible() || viewport()->height() <= 0)
        return {-1, -1};
    // A horizontal list, as used for the recent cards, reports all its rows whatever the scroll
    // position.
    if (flow() == QListView::LeftToRight)
        return {0, count - 1};
    const int step = std::max(1, itemDelegate()->sizeHint(QStyleOptionViewItem(), model()->index(0, 0)).height());
    const int top = verticalScrollBar()->value();
    const int first = std::clamp(top / step, 0, count - 1);
    // The - 1 takes the last pixel in sight, so a row that begins exactly at the bottom edge is
    // not counted: 168 high at the top gives 167 / 84 = 1.
    const int last = std::clamp((top + viewport()->height() - 1) / step, 0, count - 1);
    return {first, last};
}

// Restarting a pending timer does not queue a second pass.
void GuideListView::_schedule() { _soon->start(); }

// Hands over the full set on each pass. A hidden or empty view gives an empty set, and rows
// sharing a logo address produce one request.
void GuideListView::_wantLogos() {
    QHash<QString, int> wanted;
    const auto [first, last] = visibleRows();
    if (first >= 0) {
        const int width = logoDecodeWidth(flow() == QListView::LeftToRight ? kGuideStyle.recentLogo.width()
                                                                           : kGuideStyle.logo.width(),
                                          devicePixelRatioF());
        for (int row = first; row <= last; ++row) {
            const QString logo = model()->index(row, 0).data(GuideChannelModel::logoRole).toString();
            if (!logo.isEmpty())
                wanted.insert(logo, width);
        }
    }
    ImageLoader::instance().setWanted(this, wanted);
}

void GuideListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    _schedule();
}

void GuideListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    _schedule();
}

void GuideListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    _schedule();
}

// A hidden view gives up its logo wishes at once; showEvent schedules a pass that asks for them
// again.
void GuideListView::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    ImageLoader::instance().release(this);
}

void GuideListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    _schedule();
}

// Both models announce new channels through a reset, so this is where a changed list leads to new
// logo requests and rowsShown.
void GuideListView::reset() {
    QListView::reset();
    _schedule();
}
