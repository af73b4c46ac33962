#pragma once

#include <QFont>
#include <QRectF>
#include <QWidget>

class QPainter;

// Paints `text` wrapped into `box`, at most `lines` lines `lineHeight` apart (a factor of the font's
// height), the last line cut with an ellipsis when the text runs on.
void paintClampedText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, int lines,
                      double lineHeight, Qt::LayoutDirection direction);
// How many lines `text` takes at `width`, at most `lines`.
int clampedLineCount(const QString& text, const QFont& font, double width, int lines);

// A wrapped text of at most a number of lines, cut with an ellipsis; it grows with its lines.
class ClampedLabel : public QWidget {
    Q_OBJECT
public:
    ClampedLabel(int lines, double lineHeight, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return _text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    int _lines;
    double _lineHeight;
};
