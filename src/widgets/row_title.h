#pragma once

#include <QWidget>

class QLabel;

// The title above a row or grid of cards: an icon and a text. The row title sits in the page's side
// margins; the row header is larger and has no outer space.
class RowTitle : public QWidget {
    Q_OBJECT
public:
    enum class Size { title, header };
    RowTitle(char32_t icon, const QString& text, Size size = Size::title, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    void _paintIcon();

    char32_t _glyph;
    Size _size;
    QLabel* _icon;
    QLabel* _text;
};
