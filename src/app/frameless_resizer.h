#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Lets a frameless window be resized from its edges by handing the drag to the window system.
class FramelessResizer : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorder = 6;

    explicit FramelessResizer(QWidget* window);
    // The edges under a point in window coordinates (none inside the border or when maximised).
    static Qt::Edges edgesAt(const QSize& size, const QPoint& pos, int border = kBorder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _window;
    bool _cursorSet = false;
};
