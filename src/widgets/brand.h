#pragma once

#include <QPixmap>
#include <QWidget>

// The application picture at a square logical size; a null pixmap when it cannot be loaded.
QPixmap appIconPicture(int size, qreal devicePixelRatio = 1.0);

// The application picture, or where it is missing the program's mark glyph in the accent colour,
// optionally on a faint accent disc. Follows theme changes.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    BrandMark(int size, int fallbackGlyphSize, bool fallbackDisc, QWidget* parent = nullptr);

    // Whether the picture was found (otherwise the glyph is painted).
    bool hasPicture() const { return !_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _size;
    int _glyphSize;
    bool _disc;
    QPixmap _picture;
};
