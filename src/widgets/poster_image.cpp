/*
 * Paints a poster in whatever state its picture is in, and keeps a widget repainting for as long
 * as that state moves. `PosterImage` registers its address with the shared `ImageLoader` while it
 * is visible, and each paint looks the picture up there. The `PosterPaint` returned by
 * `paintPoster()` then decides whether the fade timer and the shimmer subscription run, so
 * painting drives the animation and also ends it.
 */
#include "widgets/poster_image.h"

#include "core/rules/library_rules.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/ui_kit.h"

#include <QEasingCurve>
#include <QPainter>

namespace {

// About 60 repaints a second while a picture fades in.
constexpr int kFrameMs = 16;

// The part of an image that fills the box (cover) and the box part the image fills (contain).
void fitRects(const QSizeF& image, const QRectF& box, PosterFit fit, QRectF* source, QRectF* target) {
    // The box is never empty here, because `paintPoster()` returns early for one; a zero scale
    // would break the division below.
    const double scaleX = box.width() / image.width();
    const double scaleY = box.height() / image.height();
    if (fit == PosterFit::cover) {
        // The larger scale leaves no part of the box bare, and the excess is cropped evenly. An
        // image of 200 x 300 in a box of 100 x 100 has scale 0.5, so its middle 200 x 200 is
        // taken, from y 50.
        const double scale = std::max(scaleX, scaleY);
        const QSizeF shown(box.width() / scale, box.height() / scale);
        *source = QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
        *target = box;
    } else {
        // The smaller scale keeps the whole image visible. The same image has scale 1/3 and is
        // shown about 67 x 100, centred with bare strips at the sides.
        const double scale = std::min(scaleX, scaleY);
        const QSizeF shown(image.width() * scale, image.height() * scale);
        *source = QRectF(QPointF(0, 0), image);
        *target = QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    }
}

void paintFallback(QPainter& painter, const QRectF& box, char32_t icon, qreal dpr) {
    const AppPalette& palette = currentPalette();
    painter.fillRect(box, palette.surface);
    const int size = kPosterStyle.fallbackIconSize;
    const QPixmap glyph =
        cachedIconPixmap(icon, withOpacity(palette.text, kPosterStyle.fallbackIconOpacity), size, dpr);
    painter.drawPixmap(QPointF(box.center().x() - size / 2.0, box.center().y() - size / 2.0), glyph);
}

} // namespace

PosterPaint paintPoster(QPainter& painter, const QRectF& box, const LoadedImage& picture, PosterFit fit,
                        char32_t fallbackIcon, qreal devicePixelRatio, qint64 nowMs) {
    // Nothing can be drawn, and `shown` keeps the caller from animating an empty box.
    if (box.isEmpty())
        return PosterPaint::shown;
    switch (picture.state) {
    case LoadedImage::State::failed:
        paintFallback(painter, box, fallbackIcon, devicePixelRatio);
        return PosterPaint::fallback;
    case LoadedImage::State::loading:
        paintShimmer(painter, box, 0, kPictureShimmer, SharedShimmerTicker::instance().phase());
        return PosterPaint::loading;
    case LoadedImage::State::ready:
        break;
    }
    const PosterStyle& s = kPosterStyle;
    // `nowMs` must come from the clock that stamped `readyAtMs`; `PosterImage` passes the loader's
    // own.
    const qint64 age = nowMs - picture.readyAtMs;
    const bool fading = age < s.fadeInMs;
    // Remains visible beside a contained picture and through transparent pixels.
    painter.fillRect(box, currentPalette().surface);
    if (fading) {
        static const QEasingCurve out(QEasingCurve::OutCubic);
        // The placeholder leaves quickly and the picture arrives slowly: halfway through their own
        // durations, the placeholder is down to 0.125 opacity and the picture has only reached
        // 0.125.
        const double placeholder = 1.0 - out.valueForProgress(std::clamp(double(age) / s.placeholderFadeOutMs, 0.0, 1.0));
        if (placeholder > 0) {
            painter.save();
            painter.setOpacity(placeholder);
            paintShimmer(painter, box, 0, kPictureShimmer, SharedShimmerTicker::instance().phase());
            painter.restore();
        }
    }
    QRectF source, target;
    fitRects(picture.image.size(), box, fit, &source, &target);
    if (fading) {
        static const QEasingCurve in(QEasingCurve::InCubic);
        painter.save();
        painter.setOpacity(in.valueForProgress(std::clamp(double(age) / s.fadeInMs, 0.0, 1.0)));
        painter.drawImage(target, picture.image, source);
        painter.restore();
        return PosterPaint::fading;
    }
    painter.drawImage(target, picture.image, source);
    return PosterPaint::shown;
}

void ShimmerFollower::follow(bool on) {
    // Makes repeated calls harmless, as `paintEvent()` makes one per paint, and keeps each
    // subscribe paired with one unsubscribe.
    if (on == _on)
        return;
    _on = on;
    if (on)
        SharedShimmerTicker::instance().subscribe(_listener);
    else
        SharedShimmerTicker::instance().unsubscribe(_listener);
}

PosterImage::PosterImage(const QString& address, PosterFit fit, char32_t fallbackIcon, QWidget* parent)
    : QWidget(parent), _address(address), _fit(fit), _fallback(fallbackIcon) {
    _fade.setInterval(kFrameMs);
    connect(&_fade, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The loader is shared, so its signal also arrives for other posters' pictures; only a
    // matching address causes a repaint.
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, this, [this](const QString& ready) {
        if (ready == _address.trimmed())
            update();
    });
    connect(&SharedShimmerTicker::instance(), &SharedShimmerTicker::phaseChanged, this, [this]() {
        // While fading, the `_fade` timer already repaints, so the shimmer's phase matters here
        // only during loading.
        if (_lastPaint == PosterPaint::loading)
            update();
    });
}

void PosterImage::setAddress(const QString& address) {
    if (address == _address)
        return;
    _address = address;
    _want();
    update();
}

bool PosterImage::hasValidAddress() const {
    return library::isValidUrl(_address);
}

void PosterImage::_want() {
    ImageLoader& loader = ImageLoader::instance();
    // A hidden widget or an unusable address gives up its request, so the loader is not kept busy
    // for it.
    if (!isVisible() || !hasValidAddress()) {
        loader.release(this);
        return;
    }
    // The decode width depends on the widget's width and pixel ratio, which is why a resize comes
    // through here again.
    loader.setWanted(this, {{_address, library::decodeWidth(width(), devicePixelRatioF())}});
}


void PosterImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ImageLoader& loader = ImageLoader::instance();
    _lastPaint = paintPoster(painter, rect(), loader.peek(_address), _fit, _fallback, devicePixelRatioF(),
                             loader.nowMs());
    // The shimmer still shows under a picture that is fading in, so it is followed in both states.
    _shimmer.follow(_lastPaint == PosterPaint::loading || _lastPaint == PosterPaint::fading);
    // Each fading paint restarts the timer for the next frame; the first paint past the fade stops
    // it.
    if (_lastPaint == PosterPaint::fading)
        _fade.start();
    else
        _fade.stop();
}

void PosterImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _want();
}

void PosterImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _want();
}

void PosterImage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ImageLoader::instance().release(this);
    // A hidden widget is not painted, so `paintEvent()` cannot stop these. The next paint after a
    // show starts them again if needed.
    _shimmer.follow(false);
    _fade.stop();
}
