/*
 * Lays out an icon and a text in a row, in one of two fixed styles picked by the size given at
 * construction. The icon is a pixmap, painted once at the start and again whenever the theme
 * changes.
 */
#include "widgets/row_title.h"

#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

struct RowTitleStyle {
    int iconSize;
    int gap = tokens::kSpace.md;
    TextLook text;
    QMargins margins;
};
const RowTitleStyle kTitle{16, tokens::kSpace.md, {15, QFont::DemiBold}, QMargins(24, 6, 24, 10)};
const RowTitleStyle kHeader{18, tokens::kSpace.md, {17, QFont::Bold}, QMargins()};

} // namespace

RowTitle::RowTitle(char32_t icon, const QString& text, Size size, QWidget* parent)
    : QWidget(parent), _glyph(icon), _size(size), _icon(new QLabel(this)), _text(new QLabel(text, this)) {
    const RowTitleStyle& s = size == Size::title ? kTitle : kHeader;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(s.margins);
    row->setSpacing(s.gap);
    _icon->setFixedSize(s.iconSize, s.iconSize);
    row->addWidget(_icon);
    _text->setTextFormat(Qt::PlainText);
    setTextLook(_text, s.text);
    row->addWidget(_text, 1);
    // Takes the width it is given but keeps the height of its content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this, [this]() { _paintIcon(); });
    _paintIcon();
}

void RowTitle::setText(const QString& text) {
    _text->setText(text);
}

QString RowTitle::text() const {
    return _text->text();
}

// A pixmap keeps the colour it was drawn with, so it is rendered anew from the current palette.
// The style is picked as in the constructor, so the pixmap matches the label's fixed size.
void RowTitle::_paintIcon() {
    const RowTitleStyle& s = _size == Size::title ? kTitle : kHeader;
    _icon->setPixmap(iconPixmap(_glyph, currentPalette().text, s.iconSize, devicePixelRatioF()));
}
