/*
 * Wraps text with QTextLayout twice over: once to count lines for a given width and once to paint
 * them. The label turns the count into a height for its layout, then paints into whatever
 * rectangle it receives. Both passes take their wrapping rules from the same helper and use the
 * same font, so at equal widths they break the text in the same places.
 */
#include "widgets/clamped_label.h"

#include "theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace {

// The text runs in its own direction (a Latin sentence keeps its full stop at its end) and lines up
// with the interface's leading edge.
QTextOption optionFor(const QString& text, Qt::LayoutDirection interfaceDirection) {
    QTextOption option;
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // This resolves the leading edge to a physical side and marks it absolute, so drawText does
    // not mirror it a second time when the painter takes on the text's own direction.
    option.setAlignment(QStyle::visualAlignment(interfaceDirection, Qt::AlignLeft));
    // A word wider than the line is broken inside instead of running out of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

void paintClampedText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int lines,
                      double lineHeight, Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    const QTextOption option = optionFor(text, direction);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    const double step = metrics.height() * lineHeight;
    painter.setFont(font);
    layout.beginLayout();
    double y = box.top();
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, 0));
        // On the last permitted line with text left over, everything from that line's start is
        // joined into one string, line breaks becoming spaces, and then elided to the width. Text
        // that ends exactly on this line is drawn as usual.
        if (n == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            const QString rest = text.mid(line.textStart()).simplified();
            painter.save();
            painter.setLayoutDirection(option.textDirection());
            painter.drawText(QRectF(box.left(), y, box.width(), step), int(option.alignment() | Qt::AlignTop),
                             metrics.elidedText(rest, Qt::ElideRight, box.width()));
            painter.restore();
            break;
        }
        // Centres the glyphs in their slot: a font height of 20 with a factor of 1.5 gives slots
        // of 30 and an offset of 5.
        line.draw(&painter, QPointF(box.left(), y + (step - metrics.height()) / 2));
        y += step;
    }
    layout.endLayout();
}

int clampedLineCount(const QString& text, const QFont& font, double width, int lines) {
    // Needed because the layout would give one valid line even for an empty text.
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    layout.setTextOption(optionFor(text, Qt::LeftToRight));
    layout.beginLayout();
    int count = 0;
    while (count < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        ++count;
    }
    layout.endLayout();
    return count;
}

ClampedLabel::ClampedLabel(int lines, double lineHeight, QWidget* parent)
    : QWidget(parent), _lines(lines), _lineHeight(lineHeight) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text) {
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int ClampedLabel::heightForWidth(int width) const {
    const int count = clampedLineCount(_text, font(), width, _lines);
    // Rounded up so that no part of a pixel row is lost: two lines of height 17.5 at a factor of
    // 1.3 take 45.5, hence 46.
    return int(std::ceil(count * QFontMetricsF(font()).height() * _lineHeight));
}

QSize ClampedLabel::sizeHint() const {
    return {300, heightForWidth(300)};
}

QSize ClampedLabel::minimumSizeHint() const {
    return {0, 0};
}

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pen is set here because paintClampedText sets the font but leaves the colour to its
    // caller.
    painter.setPen(palette().color(QPalette::WindowText));
    paintClampedText(painter, QRectF(rect()), _text, font(), _lines, _lineHeight, layoutDirection());
}
