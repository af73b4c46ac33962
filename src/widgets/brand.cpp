/*
 * Loads the application picture from the program's resources and paints it as a fixed square
 * widget, falling back to a glyph when loading failed. The picture is scaled once, at
 * construction; the glyph and its colour are looked up on each paint.
 */
#include "widgets/brand.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QPainter>

namespace {
constexpr double kDiscOpacity = 0.12;
}

QPixmap appIconPicture(int size, qreal devicePixelRatio) {
    QPixmap source(QStringLiteral(":/assets/app_icon.png"));
    if (source.isNull())
        return {};
    // Scaled in device pixels and then tagged with the ratio, so it still measures its logical
    // size: 48 at ratio 2 holds 96 pixels.
    QPixmap scaled = source.scaled(QSize(size, size) * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
}

BrandMark::BrandMark(int size, int fallbackGlyphSize, bool fallbackDisc, QWidget* parent)
    : QWidget(parent), _size(size), _glyphSize(fallbackGlyphSize), _disc(fallbackDisc),
      _picture(appIconPicture(size, 2.0)) {
    setFixedSize(size, size);
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_picture.isNull()) {
        painter.drawPixmap(QRect(0, 0, _size, _size), _picture);
        return;
    }
    const QColor accent = currentPalette().accent;
    if (_disc) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, kDiscOpacity));
        painter.drawEllipse(rect());
    }
    // Centres the glyph: size 64 with a 40 glyph gives an offset of 12.
    const int offset = (_size - _glyphSize) / 2;
    painter.drawPixmap(QRect(offset, offset, _glyphSize, _glyphSize),
                       iconPixmap(glyph::appMark, accent, _glyphSize, devicePixelRatioF()));
}
