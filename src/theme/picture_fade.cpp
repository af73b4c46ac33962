/*
 * Paints a stored picture over a widget while an animation takes its opacity from 1 to 0.
 */
#include "theme/picture_fade.h"

#include <QPainter>

PictureFade::PictureFade(QWidget* over, QPixmap picture, int durationMs, QEasingCurve curve)
    : QWidget(over), _picture(std::move(picture)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    _fade.setStartValue(1.0);
    _fade.setEndValue(0.0);
    _fade.setDuration(durationMs);
    _fade.setEasingCurve(curve);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _opacity = value.toDouble();
        update();
    });
    // The animation is a member and is still emitting here, so the deletion waits for the event
    // loop.
    connect(&_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    // A child added to a visible parent stays hidden until shown.
    raise();
    show();
    _fade.start();
}

void PictureFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(_opacity);
    painter.drawPixmap(0, 0, _picture);
}
