#pragma once

#include "widgets/image_loader.h"

#include <QTimer>
#include <QWidget>

class QPainter;

enum class PosterFit { contain, cover };

struct PosterStyle {
    int fallbackIconSize = 36;
    double fallbackIconOpacity = 0.35;
    int fadeInMs = 250;
    int placeholderFadeOutMs = 100;
};
inline constexpr PosterStyle kPosterStyle{};

// How a picture was painted, so the caller knows whether to draw again soon.
enum class PosterPaint {
    shown,   // the picture, settled
    fading,  // the picture, still fading in
    loading, // the shimmer
    fallback // the fallback icon
};

// Paints the picture of an address into a box: the picture with its fit (fading in just after it
// arrives), the shared shimmer while it loads, or the fallback icon on the surface colour when the
// address is not valid or the picture failed. Clipping is the caller's. Starts no load.
PosterPaint paintPoster(QPainter& painter, const QRectF& box, const LoadedImage& picture, PosterFit fit,
                        char32_t fallbackIcon, qreal devicePixelRatio, qint64 nowMs);

// A listener's subscription to the shared shimmer clock, taken while it shows a picture loading and
// given back when it stops or goes.
class ShimmerFollower {
public:
    explicit ShimmerFollower(const QObject* listener) : _listener(listener) {}
    ~ShimmerFollower() { follow(false); }
    ShimmerFollower(const ShimmerFollower&) = delete;
    ShimmerFollower& operator=(const ShimmerFollower&) = delete;

    void follow(bool on);

private:
    const QObject* _listener;
    bool _on = false;
};

// A network picture in a widget of its own: checked address, shimmer while loading, fallback icon,
// decoded at the width it is shown at. Loads only while shown.
class PosterImage : public QWidget {
    Q_OBJECT
public:
    PosterImage(const QString& address, PosterFit fit, char32_t fallbackIcon, QWidget* parent = nullptr);

    void setAddress(const QString& address);
    QString address() const { return _address; }
    // What the last paint showed.
    PosterPaint lastPaint() const { return _lastPaint; }
    // `_isValidUrl` of the shown address.
    bool hasValidAddress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _want();

    QString _address;
    PosterFit _fit;
    char32_t _fallback;
    PosterPaint _lastPaint = PosterPaint::loading;
    ShimmerFollower _shimmer{this};
    QTimer _fade;
};
