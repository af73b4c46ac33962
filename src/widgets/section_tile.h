#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// A dashboard shortcut to a section: icon, label and "<count> items" on a card whose border turns to
// the primary colour while the mouse is over it. Takes an equal share of its row.
class SectionTile : public QAbstractButton {
    Q_OBJECT
public:
    SectionTile(const QString& label, char32_t icon, int count, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setCount(int count);
    int count() const { return _count; }
    // "<count> items".
    QString countText() const;
    bool hovered() const { return _hovered; }
    // The border colour as painted now (mid-animation it is a blend).
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _animateTo(double hover);

    QString _label;
    char32_t _icon;
    int _count;
    bool _hovered = false;
    double _hover = 0.0; // 0 outline colour .. 1 primary colour
    QVariantAnimation* _animation;
};
