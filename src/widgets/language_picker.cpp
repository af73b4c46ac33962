/*
 * Draws language flags and offers two ways to choose a language: a pill that opens a popup menu
 * and a combo box. Both fill their entries from appLangs(), write the choice through
 * Settings::setLang and refresh on langNotifierChanged, so a change made elsewhere shows in both.
 * Flags come from flagPixmap, which renders the SVG anew on each call for the device pixel ratio
 * it is given.
 */
#include "widgets/language_picker.h"

#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/context_menu.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

namespace {

struct PillStyle {
    int radius = tokens::kRadius.pill;
    int height = 40;
    int sidePadding = 14;
    int flagGap = tokens::kSpace.md;
    int arrowGap = tokens::kSpace.xs;
    int arrowSize = 20;
    TextLook label{13, QFont::DemiBold};
};
inline constexpr PillStyle kPillStyle{};

struct DropdownStyle {
    int flagGap = tokens::kSpace.gap;
    int rowHeight = 40;
    int sidePadding = 12;
};
inline constexpr DropdownStyle kDropdownStyle{};

QString storedLang(const Settings* settings) {
    return settings->lang();
}

// Popup rows of the drop-down: flag, 10 px, native name.
class LanguageItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Keeps the width Qt computes and replaces the height alone.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kDropdownStyle.rowHeight);
        return size;
    }

    // Replaces the default painting entirely, so the highlight is drawn here too. Rectangles are
    // laid out left to right and mirrored by visualRect at drawing time.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const AppPalette& palette = currentPalette();
        const DropdownStyle& s = kDropdownStyle;
        painter->save();
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(option.rect, withOpacity(palette.accent, 0.15));
        const Qt::LayoutDirection dir = option.direction;
        const QRect flag(option.rect.left() + s.sidePadding,
                         option.rect.center().y() - kFlagSize.height() / 2, kFlagSize.width(),
                         kFlagSize.height());
        // LanguageDropdown's addItem stores the code as user data, under Qt::UserRole.
        const QString code = index.data(Qt::UserRole).toString();
        painter->drawPixmap(QStyle::visualRect(dir, option.rect, flag),
                            flagPixmap(code, painter->device()->devicePixelRatioF()));
        // QRect::right() is the last pixel inside: for a flag from 12, 26 wide, it is 37, and the
        // gap starts at 38.
        const int textLeft = flag.right() + 1 + s.flagGap;
        const QRect text(textLeft, option.rect.top(), option.rect.right() - textLeft, option.rect.height());
        painter->setPen(palette.text);
        painter->drawText(QStyle::visualRect(dir, option.rect, text), Qt::AlignVCenter | Qt::AlignLeading,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

} // namespace

QPixmap flagPixmap(const QString& code, qreal devicePixelRatio) {
    // At ratio 2 the pixmap holds 52 × 26 device pixels but is still painted in 26 × 13
    // coordinates. fill() is needed because a new QPixmap holds undefined content, and the filled
    // pixmap is what callers get when the SVG cannot be read.
    QPixmap pixmap(kFlagSize * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/") + appLangFor(code).flagAsset());
    if (!svg.isValid())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before rendering, so the flag's corners are cut to the rounded outline.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kFlagSize)), tokens::kRadius.flag, tokens::kRadius.flag);
    painter.setClipPath(clip);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(kFlagSize)));
    return pixmap;
}

LangFlag::LangFlag(const QString& code, QWidget* parent) : QWidget(parent), _code(code) {
    setFixedSize(kFlagSize);
}

void LangFlag::setCode(const QString& code) {
    _code = code;
    update();
}

void LangFlag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Rendered at the widget's present pixel ratio, so it stays sharp after a move to another
    // screen.
    painter.drawPixmap(0, 0, flagPixmap(_code, devicePixelRatioF()));
}

// ---- pill

LanguagePillButton::LanguagePillButton(Settings* settings, QWidget* parent)
    : QAbstractButton(parent), _settings(settings) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setTextLook(this, kPillStyle.label);
    // Names differ in length, so the layout must ask for sizeHint() again, not just repaint.
    connect(settings, &Settings::langNotifierChanged, this, [this]() {
        updateGeometry();
        update();
    });
    followLanguage(this, [this]() { _retranslate(); });
    connect(this, &QAbstractButton::clicked, this, &LanguagePillButton::openMenu);
    _retranslate();
}

QString LanguagePillButton::shownCode() const {
    return appLangFor(_settings->langNotifier()).code;
}

QSize LanguagePillButton::sizeHint() const {
    const PillStyle& s = kPillStyle;
    const QString name = appLangFor(shownCode()).nativeName;
    // With the gaps of 8 and 4 drawn below, a name 60 px wide gives 28 + 26 + 8 + 60 + 4 + 20 =
    // 146.
    const int w = 2 * s.sidePadding + kFlagSize.width() + s.flagGap + fontMetrics().horizontalAdvance(name) +
                  s.arrowGap + s.arrowSize;
    return {w, s.height};
}

//  ( 14 | flag | 8 | native name | 4 | ▾ | 14 )
void LanguagePillButton::paintEvent(QPaintEvent*) {
    const PillStyle& s = kPillStyle;
    const AppPalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Capped at half the height: 20 for the 40 px pill.
    const double radius = std::min<double>(s.radius, height() / 2.0);
    painter.setPen(QPen(hasFocus() ? palette.accent : palette.outline, 1));
    painter.setBrush(underMouse() ? withOpacity(palette.text, 0.06) : QColor(Qt::transparent));
    // The half-pixel inset centres the 1 px outline on pixels and keeps it inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    auto visual = [this](const QRect& logical) {
        return QStyle::visualRect(layoutDirection(), rect(), logical);
    };
    const AppLang& lang = appLangFor(shownCode());
    QRect flag(s.sidePadding, (height() - kFlagSize.height()) / 2, kFlagSize.width(), kFlagSize.height());
    painter.drawPixmap(visual(flag), flagPixmap(lang.code, devicePixelRatioF()));
    const int textLeft = flag.right() + 1 + s.flagGap;
    const QRect arrow(width() - s.sidePadding - s.arrowSize, (height() - s.arrowSize) / 2, s.arrowSize,
                      s.arrowSize);
    // The arrow's place is fixed first and the name gets what remains, never a negative width.
    const QRect text(textLeft, 0, std::max(0, arrow.left() - s.arrowGap - textLeft), height());
    painter.setPen(palette.text);
    painter.drawText(visual(text), Qt::AlignVCenter | Qt::AlignLeading, lang.nativeName);
    painter.drawPixmap(visual(arrow),
                       iconPixmap(glyph::dropDown, palette.text, s.arrowSize, devicePixelRatioF()));
}

void LanguagePillButton::_retranslate() {
    setToolTip(Strings::of().t(QStringLiteral("common.language")));
}

void LanguagePillButton::openMenu() {
    const QString stored = storedLang(_settings);
    QList<PopupMenuItem> items;
    for (const AppLang& lang : appLangs()) {
        // The action runs after this loop has ended, so it captures copies of the code and the
        // settings pointer, not the loop variable.
        const QString code = lang.code;
        Settings* settings = _settings;
        // The entry equal to lang() is marked; the pill itself shows langNotifier().
        items.append({flagPixmap(code, devicePixelRatioF()), lang.nativeName, code == stored,
                      [settings, code]() { settings->setLang(code); }});
    }
    auto* menu = new PopupMenu(items, this);
    // Anchored at the corner where the pill's line starts: left, or right when mirrored.
    const QPoint below = layoutDirection() == Qt::RightToLeft ? rect().bottomRight() : rect().bottomLeft();
    menu->popupAt(mapToGlobal(below + QPoint(0, tokens::kSpace.xs)));
}

// ---- drop-down

LanguageDropdown::LanguageDropdown(Settings* settings, QWidget* parent)
    : QComboBox(parent), _settings(settings) {
    setIconSize(kFlagSize);
    setItemDelegate(new LanguageItemDelegate(this));
    for (const AppLang& lang : appLangs())
        addItem(QIcon(flagPixmap(lang.code, devicePixelRatioF())), lang.nativeName, lang.code);
    _syncToSettings();
    // activated fires on a choice by the user and not on setCurrentIndex, so _syncToSettings
    // cannot set the language back in a loop.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString code = itemData(index).toString();
        if (!code.isEmpty())
            _settings->setLang(code);
    });
    connect(settings, &Settings::langNotifierChanged, this, &LanguageDropdown::_syncToSettings);
}

void LanguageDropdown::_syncToSettings() {
    // findData gives -1 for a code outside the list, which leaves the box without a selection.
    setCurrentIndex(findData(storedLang(_settings)));
}
