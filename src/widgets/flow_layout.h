#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows that wrap when the width runs out, each row at the leading edge (or the
// trailing edge), mirrored right to left. Reports its height for a width, so containers grow with it.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    // Rows start at the trailing edge instead of the leading one.
    void setTrailing(bool trailing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures); returns the height used.
    int _arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> _items;
    int _hSpacing;
    int _vSpacing;
    bool _trailing = false;
};
