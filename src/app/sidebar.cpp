/*
 * Draws the navigation column: a header with the collapse button, one row per section, the account
 * line and the logout button. Clicks leave as signals and change nothing here; the owner answers
 * through setCurrent, setCounts, setAccountLabel and setCollapsed. The rows paint themselves from
 * the values the sidebar pushes into them. Text is renewed by _retranslate and coloured icons by
 * _restyle, and both run on a language change and on a collapse, while a theme change needs only
 * _restyle.
 */
#include "app/sidebar.h"

#include "widgets/brand.h"
#include "widgets/elided_label.h"
#include "widgets/nav_row.h"
#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/section_glyph.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

struct SidebarStyle {
    int widthMs = 180;
    int sideMargin = 10;
    int collapsedSideMargin = 6;
    int verticalMargin = 12;
    int itemGap = tokens::kSpace.xxs;
    int headerHeight = 40;
    int headerGap = 18;
    int picture = 26;
    int fallbackGlyph = 22;
    int toggleGlyph = 20;
    TextLook word{15, QFont::Bold};
    TextLook account{13, QFont::Normal, TextTone::muted};
    int accountGlyph = 16;
    int logoutGlyph = 18;
};
constexpr SidebarStyle kSide{};

// An entry is a navigation row (widgets/nav_row.h); collapsed, its icon grows and sits alone in the middle.
struct NavItemStyle {
    int iconCollapsed = 20;
    int countGap = tokens::kSpace.md;
    TextLook label{13.5, QFont::Medium};
    TextLook count{12, QFont::Normal, TextTone::muted};
};
constexpr NavItemStyle kNav{};

} // namespace

NavItem::NavItem(const QString& label, char32_t icon, QWidget* parent)
    : QAbstractButton(parent), _label(label), _icon(icon), _accent(currentPalette().accent) {
    setFixedHeight(kNavRow.height);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab only, so a mouse click on a row leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Ignored lets the row take whatever width the column has, so a long label cannot hold the
    // sidebar open while it narrows.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void NavItem::setLabel(const QString& label) {
    _label = label;
    // The tooltip stands in for the label, which is not painted when collapsed. setCollapsed
    // applies the same rule, so the two can be called in either order.
    setToolTip(_collapsed ? _label : QString());
    update();
}

void NavItem::setCount(int count) {
    if (_count == count)
        return;
    _count = count;
    update();
}

void NavItem::setSelected(bool selected) {
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void NavItem::setAccent(const QColor& accent) {
    _accent = accent;
    // Repaints even when the accent is unchanged: a theme change reaches the rows through this
    // call, and painting reads other palette colours as well.
    update();
}

void NavItem::setCollapsed(bool collapsed) {
    _collapsed = collapsed;
    setToolTip(collapsed ? _label : QString());
    update();
}

QString NavItem::countText() const {
    // A negative count means there is none: -1 gives no text, 0 gives "0" and 42 gives "42".
    return _count >= 0 ? QString::number(_count) : QString();
}

QRect NavItem::selectionBarRect() const {
    return navRowBarRect(rect());
}

QSize NavItem::sizeHint() const {
    // With the Ignored policy the column's layout does not go by this width; the height matches
    // the fixed one.
    return {_collapsed ? Sidebar::kCollapsedWidth : Sidebar::kExpandedWidth, kNavRow.height};
}

void NavItem::paintEvent(QPaintEvent*) {
    const AppPalette& p = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintNavRowGround(painter, rect(), {_selected, _hovered, hasFocus()}, _accent);
    const QColor iconColor = _selected ? _accent : p.text;
    // Collapsed, only the icon is drawn, with no label or count. In a row 48 pixels wide, a 20
    // pixel icon starts at 14.
    if (_collapsed) {
        const int s = kNav.iconCollapsed;
        painter.drawPixmap(QRect((width() - s) / 2, (height() - s) / 2, s, s),
                           iconPixmap(_icon, iconColor, s, devicePixelRatioF()));
        return;
    }
    // Laid out left to right, then mirrored for right-to-left languages.
    const int s = kNavRow.icon;
    QRect iconRect(kNavRow.padding, (height() - s) / 2, s, s);
    const QFont countFont = appFont(kNav.count.pointSize, kNav.count.weight);
    const QString countLabel = countText();
    // Zero width stands for no count: the label then runs up to the right padding, and nothing is
    // drawn in the count's place.
    const int countWidth = countLabel.isEmpty() ? 0 : QFontMetrics(countFont).horizontalAdvance(countLabel);
    QRect countRect(width() - kNavRow.padding - countWidth, 0, countWidth, height());
    // QRect::right() is the last pixel inside the rectangle, hence the 1: an icon at 12 that is 18
    // wide has right() 29, and the gap starts at 30.
    const int labelLeft = iconRect.right() + 1 + kNavRow.iconGap;
    const int labelRight = countWidth ? countRect.left() - kNav.countGap : width() - kNavRow.padding;
    // While the width is animated the row can be too narrow for its parts; the limit keeps the
    // label's width from going negative.
    QRect labelRect(labelLeft, 0, std::max(0, labelRight - labelLeft), height());
    const Qt::LayoutDirection dir = layoutDirection();
    // Mirroring keeps each distance from the edge: in a row 200 wide, an icon at 12 that is 18
    // wide moves to 170, again 12 from its side.
    iconRect = QStyle::visualRect(dir, rect(), iconRect);
    countRect = QStyle::visualRect(dir, rect(), countRect);
    labelRect = QStyle::visualRect(dir, rect(), labelRect);
    painter.drawPixmap(iconRect, iconPixmap(_icon, iconColor, s, devicePixelRatioF()));
    // The selected row uses a heavier font, so the text has to be shortened with the metrics of
    // this same font or it could overrun its rectangle.
    const QFont labelFont = appFont(kNav.label.pointSize, _selected ? QFont::DemiBold : kNav.label.weight);
    painter.setFont(labelFont);
    painter.setPen(p.text);
    // Left becomes right in a right-to-left layout, so the label still begins beside the icon.
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft);
    painter.drawText(labelRect, int(leading | Qt::AlignVCenter),
                     QFontMetrics(labelFont).elidedText(_label, Qt::ElideRight, labelRect.width()));
    if (countWidth) {
        painter.setFont(countFont);
        painter.setPen(textColor(p, kNav.count));
        painter.drawText(countRect, Qt::AlignCenter, countLabel);
    }
}

void NavItem::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavItem::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

Sidebar::Sidebar(QWidget* parent) : QWidget(parent), _widthAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(kExpandedWidth);
    setAttribute(Qt::WA_StyledBackground, false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSide.sideMargin, kSide.verticalMargin, kSide.sideMargin, kSide.verticalMargin);
    column->setSpacing(kSide.itemGap);

    _header = new QWidget(this);
    _header->setFixedHeight(kSide.headerHeight);
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(tokens::kSpace.gap);
    _mark = new BrandMark(kSide.picture, kSide.fallbackGlyph, false, _header);
    _word = new ElidedLabel(QStringLiteral("Kestrova"), _header);
    _word->setObjectName(QStringLiteral("sidebarWord"));
    setTextLook(_word, kSide.word);
    _toggle = new QToolButton(_header);
    _toggle->setObjectName(QStringLiteral("sidebarToggle"));
    _toggle->setAutoRaise(true);
    _toggle->setIconSize(QSize(kSide.toggleGlyph, kSide.toggleGlyph));
    headerRow->addWidget(_mark);
    headerRow->addWidget(_word, 1);
    headerRow->addWidget(_toggle);
    column->addWidget(_header);
    column->addSpacing(kSide.headerGap);
    // Only passes the request on; the sidebar changes its width when the owner calls setCollapsed.
    connect(_toggle, &QToolButton::clicked, this, &Sidebar::toggleCollapseRequested);

    for (const SectionTraits& traits : kSections) {
        const Section section = traits.section;
        // The stretch takes up the spare height, which pushes playlists and whatever follows it to
        // the bottom of the column.
        if (section == Section::playlists)
            column->addStretch(1);
        // The title key is only a first label; _retranslate replaces it with the translated text
        // before the constructor ends.
        auto* item = new NavItem(QString::fromLatin1(traits.titleKey), sectionGlyph(section), this);
        item->setObjectName(QStringLiteral("nav_") + sectionName(section));
        connect(item, &NavItem::clicked, this, [this, section]() { emit sectionSelected(section); });
        _items.insert(section, item);
        column->addWidget(item);
    }

    column->addSpacing(tokens::kSpace.md);
    _accountRow = new QWidget(this);
    _accountRow->setObjectName(QStringLiteral("sidebarAccount"));
    auto* accountLine = new QHBoxLayout(_accountRow);
    accountLine->setContentsMargins(tokens::kSpace.md, tokens::kSpace.xs, tokens::kSpace.md, tokens::kSpace.xs);
    accountLine->setSpacing(tokens::kSpace.md);
    _accountIcon = new QLabel(_accountRow);
    _accountText = new ElidedLabel(QString(), _accountRow);
    setTextLook(_accountText, kSide.account);
    accountLine->addWidget(_accountIcon);
    accountLine->addWidget(_accountText, 1);
    column->addWidget(_accountRow);

    // Two buttons share one signal: a wide one with text and an icon-only one. _applyCollapsed
    // shows exactly one of them.
    _logoutWide = new QPushButton(this);
    _logoutWide->setObjectName(QStringLiteral("sidebarLogout"));
    _logoutWide->setIconSize(QSize(kSide.logoutGlyph, kSide.logoutGlyph));
    _logoutIcon = new QToolButton(this);
    _logoutIcon->setObjectName(QStringLiteral("sidebarLogoutIcon"));
    _logoutIcon->setAutoRaise(true);
    _logoutIcon->setIconSize(QSize(kSide.logoutGlyph, kSide.logoutGlyph));
    column->addWidget(_logoutWide);
    column->addWidget(_logoutIcon, 0, Qt::AlignHCenter);
    connect(_logoutWide, &QPushButton::clicked, this, &Sidebar::logoutRequested);
    connect(_logoutIcon, &QToolButton::clicked, this, &Sidebar::logoutRequested);

    _widthAnimation->setDuration(kSide.widthMs);
    _widthAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step fixes the width anew, so the layout around the sidebar gives the freed space to
    // its neighbour as the animation runs.
    connect(_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedWidth(value.toInt()); });

    // The collapse arrow points by the layout direction, which comes with the language.
    followLanguage(this, [this]() {
        _retranslate();
        _restyle();
    });
    followTheme(this, [this]() { _restyle(); });
    _retranslate();
    _restyle();
    // Brings margins and visibility in line with the starting state without an animation. The
    // account row begins hidden, as no label has been set.
    _applyCollapsed();
}

void Sidebar::setCurrent(Section section) {
    _current = section;
    // Visits each row, so the former selection is cleared in the same pass. No signal is sent, so
    // the owner can call this while handling sectionSelected.
    for (auto it = _items.begin(); it != _items.end(); ++it)
        it.value()->setSelected(it.key() == section);
}

void Sidebar::setCounts(const QMap<Section, int>& counts) {
    _counts = counts;
    // A section missing from the map gets -1, which clears a number shown earlier.
    for (auto it = _items.begin(); it != _items.end(); ++it)
        it.value()->setCount(counts.value(it.key(), -1));
}

void Sidebar::setAccountLabel(const QString& label) {
    _account = label;
    _accountText->setText(label);
    // The row needs both an expanded sidebar and a label; _applyCollapsed repeats the test because
    // either can change first.
    _accountRow->setVisible(!_collapsed && !_account.isEmpty());
}

void Sidebar::setCollapsed(bool collapsed) {
    if (_collapsed == collapsed)
        return;
    _collapsed = collapsed;
    // The contents switch at once and only the width slides. Starting from the present width keeps
    // a quick second toggle smooth: reversed at 150 pixels, the slide begins at 150.
    _applyCollapsed();
    _widthAnimation->stop();
    _widthAnimation->setStartValue(width());
    _widthAnimation->setEndValue(collapsed ? kCollapsedWidth : kExpandedWidth);
    _widthAnimation->start();
}

void Sidebar::_applyCollapsed() {
    const int side = _collapsed ? kSide.collapsedSideMargin : kSide.sideMargin;
    layout()->setContentsMargins(side, kSide.verticalMargin, side, kSide.verticalMargin);
    // The cast relies on the constructor having given the header a QHBoxLayout.
    auto* headerRow = static_cast<QHBoxLayout*>(_header->layout());
    headerRow->setSpacing(_collapsed ? tokens::kSpace.xxs : tokens::kSpace.gap);
    _word->setVisible(!_collapsed);
    // Collapsed, the mark and the toggle sit together in the middle.
    headerRow->setStretchFactor(_word, _collapsed ? 0 : 1);
    headerRow->setAlignment(Qt::AlignCenter);
    for (NavItem* item : std::as_const(_items))
        item->setCollapsed(_collapsed);
    _accountRow->setVisible(!_collapsed && !_account.isEmpty());
    _logoutWide->setVisible(!_collapsed);
    _logoutIcon->setVisible(_collapsed);
    // The toggle's text and arrow both depend on the collapsed state, so they are renewed here.
    _retranslate();
    _restyle();
}

void Sidebar::_retranslate() {
    const Strings s = Strings::of();
    for (const SectionTraits& traits : kSections)
        _items.value(traits.section)->setLabel(s.t(QString::fromLatin1(traits.titleKey)));
    _logoutWide->setText(s.t(QStringLiteral("nav.logout")));
    _logoutIcon->setToolTip(s.t(QStringLiteral("nav.logout")));
    const QString toggle = s.t(_collapsed ? QStringLiteral("nav.expand") : QStringLiteral("nav.collapse"));
    _toggle->setToolTip(toggle);
    // The button shows only an icon, so screen readers need the name set separately.
    _toggle->setAccessibleName(toggle);
}

void Sidebar::_restyle() {
    const AppPalette& p = currentPalette();
    // The arrow points the way the sidebar will move.
    const bool pointsLeft = _collapsed == (layoutDirection() == Qt::RightToLeft);
    // Left to right, the arrow points left when expanded and right when collapsed; right to left,
    // it is the other way round.
    _toggle->setIcon(icon(pointsLeft ? glyph::chevronLeft : glyph::chevronRight, p.text, kSide.toggleGlyph));
    // The colour is part of the finished picture, so icons have to be made again when the palette
    // changes.
    _accountIcon->setPixmap(iconPixmap(glyph::person, p.textMuted, kSide.accountGlyph, devicePixelRatioF()));
    _logoutWide->setIcon(icon(glyph::logout, p.text, kSide.logoutGlyph));
    _logoutIcon->setIcon(icon(glyph::logout, p.text, kSide.logoutGlyph));
    for (NavItem* item : std::as_const(_items))
        item->setAccent(p.accent);
    update();
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The palette is read at each paint, so the update() in _restyle is enough to recolour the
    // background.
    painter.fillRect(rect(), currentPalette().sidebar);
}
