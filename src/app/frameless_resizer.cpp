/*
 * Lets a window without a system frame be resized by its borders. An application-wide event filter
 * turns mouse positions into window edges, shows the matching cursor on hover and hands a left
 * press on an edge to the window system.
 */
#include "app/frameless_resizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

FramelessResizer::FramelessResizer(QWidget* window) : QObject(window), _window(window) {
    // Installed on the application because child widgets covering the border receive the mouse
    // events, not the window.
    qApp->installEventFilter(this);
}

// With a width of 800 and a border of 6, x from 0 to 5 is left and 794 to 799 is right; a corner
// sets two flags.
Qt::Edges FramelessResizer::edgesAt(const QSize& size, const QPoint& pos, int border) {
    Qt::Edges edges;
    if (pos.x() < border)
        edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < border)
        edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

// Expects at least one edge: an empty set would give the vertical cursor.
static Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool h = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool v = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (h && v) {
        const bool mainDiagonal = (edges & Qt::LeftEdge && edges & Qt::TopEdge) ||
                                  (edges & Qt::RightEdge && edges & Qt::BottomEdge);
        return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

bool FramelessResizer::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (!_window || (type != QEvent::MouseMove && type != QEvent::MouseButtonPress))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != _window || _window->isMaximized() || _window->isFullScreen())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The event's own position is relative to whichever child received it, hence the way through
    // global coordinates.
    const QPoint pos = _window->mapFromGlobal(mouse->globalPosition().toPoint());
    const Qt::Edges edges = edgesAt(_window->size(), pos);
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        if (edges) {
            _window->setCursor(cursorFor(edges));
            _cursorSet = true;
        } else if (_cursorSet) {
            // _cursorSet limits this to a cursor set here.
            _window->unsetCursor();
            _cursorSet = false;
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
        if (QWindow* handle = _window->windowHandle())
            return handle->startSystemResize(edges);
    }
    return false;
}
