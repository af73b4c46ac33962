#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPainter;
struct AppPalette;

// Opacity of on-surface over surface for a shimmer phase p: base + pulse × p.
struct ShimmerStyle {
    double baseOpacity;
    double pulseOpacity;
};
inline constexpr ShimmerStyle kPictureShimmer{0.06, 0.12};
inline constexpr ShimmerStyle kBoxShimmer{0.05, 0.10};

// The opaque colour of a placeholder at a phase.
QColor shimmerColor(const AppPalette& palette, const ShimmerStyle& style, double phase);
// Paints a placeholder; shared by the shimmer widgets and by delegates of picture grids.
void paintShimmer(QPainter& painter, const QRectF& rect, double radius, const ShimmerStyle& style,
                  double phase);

// The one clock of every shimmering placeholder in the process: a 60 ms timer that runs only while
// something listens and announces a triangle wave from 0 to 1 and back every 2.2 s.
class SharedShimmerTicker : public QObject {
    Q_OBJECT
public:
    static SharedShimmerTicker& instance();

    // The phase of the stopwatch at an elapsed time.
    static double phaseAt(qint64 elapsedMs);

    double phase() const { return _phase; }
    void subscribe(const QObject* listener);
    void unsubscribe(const QObject* listener);
    int listenerCount() const { return int(_listeners.size()); }
    bool isRunning() const { return _timer.isActive(); }
    // One tick: the phase of the running stopwatch, stored and announced.
    void tick();

signals:
    void phaseChanged(double phase);

private:
    SharedShimmerTicker();

    QElapsedTimer _stopwatch;
    QTimer _timer;
    double _phase = 0.0;
    QSet<const QObject*> _listeners;
};

// Base of the shimmering placeholders: listens to the shared clock while shown.
class ShimmerWidget : public QWidget {
    Q_OBJECT
public:
    ShimmerWidget(const ShimmerStyle& style, int radius, QWidget* parent);
    ~ShimmerWidget() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShimmerStyle _style;
    int _radius;
};

// Placeholder of a network picture while it loads; fills the space it is given.
class SharedShimmer : public ShimmerWidget {
    Q_OBJECT
public:
    explicit SharedShimmer(QWidget* parent = nullptr);
};

// A pulsing rounded box; without a height it takes the height it is given.
class ShimmerBox : public ShimmerWidget {
    Q_OBJECT
public:
    explicit ShimmerBox(std::optional<int> height = std::nullopt, int radius = 0, QWidget* parent = nullptr);
};

// Geometry of the skeleton grid and its tiles.
struct SkeletonStyle {
    int tileCount = 9;
    int marginSide = 24;
    int marginTop = 8;
    int marginBottom = 24;
    int pictureRadius = 12;
    int gapBelowPicture = 6;
    int titleHeight = 11;
    int gapBelowTitle = 4;
    int subtitleHeight = 9;
    int lineRadius = 4;
    double subtitleWidthShare = 0.6;
    QSize landscapeAspect{16, 11};
    QSize portraitAspect{10, 17};
};
inline constexpr SkeletonStyle kSkeletonStyle{};

// One placeholder card: picture, title line, shorter subtitle line.
class SkeletonTile : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonTile(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ShimmerBox* _picture;
    ShimmerBox* _title;
    ShimmerBox* _subtitle;
};

// A grid of nine placeholder cards that does not scroll, shown while a section loads.
class SkeletonGrid : public QWidget {
    Q_OBJECT
public:
    SkeletonGrid(int maxTileWidth, int spacing, bool landscape, QWidget* parent = nullptr);

    QList<SkeletonTile*> tiles() const { return _tiles; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _layoutTiles();

    int _maxTileWidth;
    int _spacing;
    bool _landscape;
    QList<SkeletonTile*> _tiles;
};

// An indeterminate circular progress indicator in the accent colour.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(int diameter = 36, double strokeWidth = 4.0, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int _diameter;
    double _strokeWidth;
    QElapsedTimer _clock;
    QTimer _frames;
};

// Centred spinner above a short message.
class BrandedLoader : public QWidget {
    Q_OBJECT
public:
    explicit BrandedLoader(const QString& message, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* _message;
};

// Centred empty or failure state: icon, title, optional message, optional button.
class BrandedState : public QWidget {
    Q_OBJECT
public:
    BrandedState(char32_t icon, const QString& title, const QString& message = {}, QWidget* button = nullptr,
                 QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setMessage(const QString& message);
    QString title() const;
    QString message() const;

private:
    void _paintIcon();

    char32_t _icon;
    QLabel* _iconLabel;
    QLabel* _title;
    QLabel* _message;
    QWidget* _messageGap;
};
