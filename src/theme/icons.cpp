/*
 * Draws glyphs of the embedded icon font as pixmaps and icons in a given colour. Code points and
 * ligature names both reach drawText as strings, which paints them centred in a square with
 * iconFont. The font is loaded by the first call that needs its family, so the font resource must
 * be registered before that.
 */
#include "theme/icons.h"

#include "core/platform/log.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <unordered_map>

namespace {

QPixmap drawText(const QString& text, const QColor& color, int size, qreal dpr) {
    // The pixmap is sized in device pixels while painting stays in logical ones: size 24 at ratio
    // 1.5 gives 36 by 36 pixels, still drawn as 0 to 24.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    const QString family = iconFontFamily();
    // Without the icon font the result is a transparent square of the right size, not a letter or
    // box from some other font.
    if (family.isEmpty())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(size));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    return pixmap;
}

QIcon iconFrom(const QPixmap& normal, const QPixmap& disabled) {
    QIcon result;
    result.addPixmap(normal, QIcon::Normal);
    result.addPixmap(disabled, QIcon::Disabled);
    return result;
}

} // namespace

QString iconFontFamily() {
    // The result is kept even when loading fails, so an empty family stays empty for the rest of
    // the run and the log line is written once.
    static const QString family = []() {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            Log::write(QStringLiteral("icon font could not be loaded"));
            return QString();
        }
        return families.front();
    }();
    return family;
}

QFont iconFont(int pixelSize) {
    QFont font(iconFontFamily());
    font.setPixelSize(pixelSize);
    // Keeps Qt from taking a glyph this font lacks from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QPixmap iconPixmap(char32_t glyph, const QColor& color, int size, qreal devicePixelRatio) {
    return drawText(QString::fromUcs4(&glyph, 1), color, size, devicePixelRatio);
}

QPixmap cachedIconPixmap(char32_t glyph, const QColor& color, int size, qreal devicePixelRatio) {
    struct Key {
        char32_t glyph;
        // QRgb includes the alpha, so a faded colour gets an entry of its own.
        QRgb color;
        int size;
        qreal ratio;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept {
            return qHashMulti(0, uint(k.glyph), k.color, k.size, k.ratio);
        }
    };
    // Painting happens on the interface thread only; a handful of glyphs and colours per theme.
    static std::unordered_map<Key, QPixmap, KeyHash> cache;
    const Key key{glyph, color.rgba(), size, devicePixelRatio};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, iconPixmap(glyph, color, size, devicePixelRatio)).first;
    return it->second;
}

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    return drawText(name, color, size, devicePixelRatio);
}

QIcon icon(char32_t glyph, const QColor& color, int size) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QColor faded = color;
    // The fade multiplies the colour's own alpha: an opaque colour goes to 0.38, one at 0.5 to
    // 0.19.
    faded.setAlphaF(color.alphaF() * 0.38f);
    return iconFrom(iconPixmap(glyph, color, size, dpr), iconPixmap(glyph, faded, size, dpr));
}

QIcon icon(const QString& name, const QColor& color, int size) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.38f);
    return iconFrom(iconPixmap(name, color, size, dpr), iconPixmap(name, faded, size, dpr));
}
