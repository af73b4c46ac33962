/*
 * Arranges a title, optional widgets beside it and a wrapping group of controls, and keeps the
 * icons of those controls in the theme's colours. Each control is created inside the group, added
 * to its flow layout and remembered in a list. A theme change walks these lists and renders the
 * icons again, while toggling a chip restyles that chip alone.
 */
#include "widgets/screen_header.h"

#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/flow_layout.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

struct HeaderStyle {
    QMargins margins{tokens::kSpace.xl, tokens::kSpace.xl, tokens::kSpace.xl, tokens::kSpace.lg};
    int titleGap = tokens::kSpace.lg;
    int controlGap = tokens::kSpace.md;
    int glyph = 18;
};
constexpr HeaderStyle kHeader{};

} // namespace

ScreenHeader::ScreenHeader(QWidget* parent)
    : QWidget(parent), _title(new QLabel(this)), _row(new QHBoxLayout(this)), _controls(new QWidget(this)),
      _flow(new FlowLayout(_controls, kHeader.controlGap, kHeader.controlGap)) {
    _row->setContentsMargins(kHeader.margins);
    _row->setSpacing(kHeader.titleGap);
    setTextStyle(_title, TextStyle::headlineSmall);
    _row->addWidget(_title, 0, Qt::AlignTop);
    _flow->setContentsMargins(0, 0, 0, 0);
    _flow->setTrailing(true);
    // Wrapped controls ask for the height their width gives them.
    QSizePolicy policy = _controls->sizePolicy();
    // Without this flag the outer row would not ask the group for the height of its wrapped lines.
    policy.setHeightForWidth(true);
    _controls->setSizePolicy(policy);
    _row->addWidget(_controls, 1);
    followTheme(this, [this]() { _restyle(); });
}

// Inserts at the group's current index, so widgets stand between title and controls in the order
// they are added. With the title at 0 and the group at 1, the first goes to 1 and moves the group
// to 2, where the second then goes.
void ScreenHeader::addBesideTitle(QWidget* widget) {
    widget->setParent(this);
    _row->insertWidget(_row->indexOf(_controls), widget, 0, Qt::AlignVCenter);
}

QLineEdit* ScreenHeader::addSearch(int width) {
    auto* field = new QLineEdit(_controls);
    field->setFixedWidth(width);
    // The empty icon only reserves the action; the restyle below draws the search glyph into it.
    _searchIcons.append(field->addAction(QIcon(), QLineEdit::LeadingPosition));
    _flow->addWidget(field);
    _restyle();
    return field;
}

QPushButton* ScreenHeader::addChip(char32_t glyph, char32_t onGlyph) {
    auto* chip = new QPushButton(_controls);
    chip->setCheckable(true);
    chip->setIconSize(QSize(kHeader.glyph, kHeader.glyph));
    _flow->addWidget(chip);
    // The handler below captures its own copy of this entry, so it does not depend on where the
    // list stores its elements as it grows.
    const Iconed entry{chip, glyph, onGlyph};
    _chips.append(entry);
    connect(chip, &QPushButton::toggled, this, [this, entry]() { _restyleChip(entry); });
    _restyleChip(entry);
    return chip;
}

QPushButton* ScreenHeader::addAction(char32_t glyph, bool filled) {
    auto* button = new QPushButton(_controls);
    if (filled)
        button->setProperty("variant", QStringLiteral("filled"));
    button->setIconSize(QSize(kHeader.glyph, kHeader.glyph));
    _flow->addWidget(button);
    // An action has no on state, so both glyphs are the same. The variant property must already be
    // set here, since the restyle reads it to choose the icon's colour.
    _actions.append({button, glyph, glyph});
    _restyle();
    return button;
}

// The checked state decides the glyph, its colour and the variant together, so the icon stays
// readable on the filled background.
void ScreenHeader::_restyleChip(const Iconed& chip) {
    const AppPalette& palette = currentPalette();
    const bool on = chip.button->isChecked();
    chip.button->setIcon(icon(on ? chip.onGlyph : chip.glyph,
                              on ? palette.toThemeData().filledButtonForeground : palette.text,
                              kHeader.glyph));
    chip.button->setProperty("variant", on ? QStringLiteral("filled") : QString());
    // The sheet reads the property only when the button is polished again.
    chip.button->style()->unpolish(chip.button);
    chip.button->style()->polish(chip.button);
}

// Follows plain pointers, so a control returned to a caller must not be deleted while the header
// is still in use.
void ScreenHeader::_restyle() {
    const AppPalette& palette = currentPalette();
    const ThemeData theme = palette.toThemeData();
    for (QAction* searchIcon : std::as_const(_searchIcons))
        searchIcon->setIcon(icon(glyph::search, palette.textMuted, kHeader.glyph));
    for (const Iconed& chip : std::as_const(_chips))
        _restyleChip(chip);
    for (const Iconed& action : std::as_const(_actions)) {
        const bool filled = action.button->property("variant").toString() == QLatin1String("filled");
        action.button->setIcon(icon(action.glyph,
                                    filled ? theme.filledButtonForeground : theme.outlinedButtonForeground,
                                    kHeader.glyph));
    }
}
