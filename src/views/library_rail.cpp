/*
 * Shows the library's categories as a filterable column of rows with counts, and reports the one
 * the viewer picks. `setCategories` stores the categories, total, selection and locks; `_rebuild`
 * combines them with the filter text into model rows, which the delegate paints from their roles.
 * A click or a confirming key ends in the same `chosen` signal, whose handler passes the row's id
 * to the `_select` callback. Choosing does not move the highlight by itself: that follows when
 * `setCategories` brings the new selection.
 */
#include "views/library_rail.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/nav_row.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A row is a navigation row (widgets/nav_row.h) with the category's count in a pill at its end:
//  |▌[icon]  Category name……………   ( 123 ) |
struct RailStyle {
    int pillPaddingX = 8;
    int pillHeight = 20;
    double pillOpacity = 0.08;
    int margin = tokens::kSpace.md;
    int fieldIconSize = 18;
    TextLook name{13};
    TextLook count{11, QFont::DemiBold, TextTone::muted};
};
constexpr RailStyle kRail{};

} // namespace

// Lays the row out as if it read left to right: icon at the start, pill at the end, name in what
// remains. Each box goes through `visual` only when drawn, so the arithmetic must stay in logical
// coordinates.
void RailRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RailStyle& s = kRail;
    const AppPalette& palette = currentPalette();
    const bool selected = index.data(int(CategoryModel::Role::selected)).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    const QString id = index.data(int(CategoryModel::Role::id)).toString();
    const QString label = index.data(Qt::DisplayRole).toString();
    const QString count = QString::number(index.data(int(CategoryModel::Role::count)).toInt());
    // One pixel less at the top and bottom keeps the grounds of neighbouring rows two pixels
    // apart.
    const QRect row = option.rect.adjusted(0, 1, 0, -1);
    const Qt::LayoutDirection direction = option.direction;
    // Mirrors a box inside the row for right-to-left layouts. In a row from 0 with width 200, a
    // box at 10 with width 18 is drawn at 172; left to right it stays at 10.
    auto visual = [&](const QRect& logical) { return QStyle::visualRect(direction, row, logical); };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintNavRowGround(*painter, row, {selected, hovered, focused}, palette.accent);
    painter->setPen(Qt::NoPen);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const bool locked = index.data(int(CategoryModel::Role::locked)).toBool();
    // The row for all categories keeps its own icon whatever its lock flag says; the lock comes
    // before the plain category icon.
    const char32_t glyph = id == library::kAll ? glyph::apps : locked ? glyph::lock : glyph::category;
    const int iconSize = kNavRow.icon;
    const QRect iconBox(row.left() + kNavRow.padding, row.top() + (row.height() - iconSize) / 2, iconSize,
                        iconSize);
    painter->drawPixmap(
        visual(iconBox),
        cachedIconPixmap(glyph, selected ? palette.accent : palette.textMuted, iconSize, dpr));

    const QFont countFont = appFont(s.count.pointSize, s.count.weight);
    // The pill grows with its number: a count 24 pixels wide gives 24 + 2 * 8 = 40.
    const int pillWidth = QFontMetrics(countFont).horizontalAdvance(count) + 2 * s.pillPaddingX;
    const QRect pill(row.right() - kNavRow.padding - pillWidth, row.top() + (row.height() - s.pillHeight) / 2,
                     pillWidth, s.pillHeight);
    painter->setBrush(withOpacity(palette.text, s.pillOpacity));
    // A radius of half the height, 10 for 20, makes the ends fully round.
    painter->drawRoundedRect(visual(pill), s.pillHeight / 2.0, s.pillHeight / 2.0);
    painter->setFont(countFont);
    painter->setPen(textColor(palette, s.count));
    painter->drawText(visual(pill), Qt::AlignCenter, count);

    const QFont nameFont = appFont(s.name.pointSize, selected ? QFont::DemiBold : s.name.weight);
    // `QRect::right()` is the last pixel inside the box, hence the 1: an icon at 10 with width 18
    // ends at 27 and the gap starts at 28.
    const int nameLeft = iconBox.right() + 1 + kNavRow.iconGap;
    // In a narrow row the pill can reach the icon; the width then stops at 0 instead of going
    // negative.
    const QRect name(nameLeft, row.top(), std::max(0, pill.left() - kNavRow.iconGap - nameLeft),
                     row.height());
    painter->setFont(nameFont);
    painter->setPen(palette.text);
    // `visual` moves only the box, so the text's side is chosen here. Eliding measures with
    // `nameFont`, so the cut also fits the heavier weight of a selected row.
    painter->drawText(visual(name), int(Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)),
                      QFontMetrics(nameFont).elidedText(label, Qt::ElideRight, name.width()));
    painter->restore();
}

// The same for every row, which the list's uniform item sizes rely on.
QSize RailRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {PackagesRail::kWidth, kNavRow.height};
}

RailList::RailList(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // The highlight comes from the model's `selected` role, not from the view's selection; the
    // current index still serves the keyboard.
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    // Hover must be reported without a pressed button, since the delegate paints it.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, &RailList::chosen);
}

// Confirming keys act only on a valid current row and stop here; everything else, such as the
// arrows, goes on to the base class.
void RailList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        emit chosen(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

PackagesRail::PackagesRail(std::function<void(const QString&)> select, QWidget* parent)
    : QWidget(parent), _select(std::move(select)), _filter(new QLineEdit(this)), _list(new RailList(this)),
      _rows(new CategoryModel(this)) {
    setObjectName(QStringLiteral("packagesRail"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kRail.margin, 0, kRail.margin, kRail.margin);
    column->setSpacing(kRail.margin);

    _filter->setObjectName(QStringLiteral("railFilter"));
    // Both actions start with an empty icon; `_restyle` gives them theirs in the theme's colours.
    _search = _filter->addAction(QIcon(), QLineEdit::LeadingPosition);
    _clear = _filter->addAction(QIcon(), QLineEdit::TrailingPosition);
    _clear->setObjectName(QStringLiteral("railFilterClear"));
    _clear->setVisible(false);
    connect(_clear, &QAction::triggered, _filter, &QLineEdit::clear);
    // Clearing the field comes through here too, which hides the clear button and brings the whole
    // list back.
    connect(_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        _clear->setVisible(!text.isEmpty());
        _rebuild();
    });
    column->addWidget(_filter);

    _list->setObjectName(QStringLiteral("railList"));
    _list->setModel(_rows);
    _list->setItemDelegate(new RailRowDelegate(_list));
    // The callback may be empty, and calling an empty `std::function` throws.
    connect(_list, &RailList::chosen, this, [this](const QModelIndex& index) {
        if (index.isValid() && _select)
            _select(index.data(int(CategoryModel::Role::id)).toString());
    });
    column->addWidget(_list, 1);
    followLanguage(this, [this]() { _retranslate(); });
    followTheme(this, [this]() { _restyle(); });
    // Both run once here to fill in the texts, the first rows and the icons; later changes arrive
    // through the two subscriptions above.
    _retranslate();
    _restyle();
}

void PackagesRail::setCategories(const QList<library::CategoryCount>& categories, int total,
                                 const QString& selected, const QSet<QString>& locked) {
    // Must be compared before the members are overwritten. The selection is left out on purpose:
    // when it alone differs, the present rows are kept and only the mark moves. The filter needs
    // no test, as each edit of it rebuilds the rows itself.
    const bool same = categories == _categories && total == _total && locked == _locked;
    _categories = categories;
    _total = total;
    _selected = selected;
    _locked = locked;
    if (same)
        _rows->setRows(_rows->rowList(), selected);
    else
        _rebuild();
}

void PackagesRail::_rebuild() {
    const QString filter = _filter->text().trimmed();
    QList<CategoryModel::Row> rows;
    // The row for everything appears only without a filter; a filter of spaces alone is trimmed to
    // empty and counts as none.
    if (filter.isEmpty())
        rows.append({library::kAll, Strings::of().t(QStringLiteral("lib.all")), _total});
    const QList<library::CategoryCount> shown = library::filterCategories(_categories, filter);
    rows.reserve(rows.size() + shown.size());
    // A category's name serves as both its id and its label, and the locked set is looked up by
    // that same name.
    for (const library::CategoryCount& category : shown)
        rows.append({category.name, category.name, category.count, _locked.contains(category.name)});
    _rows->setRows(rows, _selected);
}

void PackagesRail::_retranslate() {
    const Strings s = Strings::of();
    _filter->setPlaceholderText(s.t(QStringLiteral("lib.searchCategories")));
    _filter->setAccessibleName(s.t(QStringLiteral("lib.searchCategories")));
    // The label of the row for everything is translated text stored in the model, so the rows must
    // be made again.
    _rebuild();
}

void PackagesRail::_restyle() {
    const AppPalette& palette = currentPalette();
    _search->setIcon(icon(glyph::search, palette.textMuted, kRail.fieldIconSize));
    _clear->setIcon(icon(glyph::close, palette.textMuted, kRail.fieldIconSize));
    // The delegate reads the palette while painting, so a repaint is enough for the rows; the
    // icons above hold their colour and are made anew.
    _list->viewport()->update();
}
