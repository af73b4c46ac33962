#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

// A picture of what was shown, laid over `over` and faded out, so a change of screen or of colours
// seems to blend into the new one. Lets clicks through and deletes itself when the fade ends.
class PictureFade : public QWidget {
    Q_OBJECT
public:
    PictureFade(QWidget* over, QPixmap picture, int durationMs, QEasingCurve curve = QEasingCurve::Linear);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _picture;
    double _opacity = 1.0;
    QVariantAnimation _fade;
};
