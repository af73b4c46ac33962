#include "app/root.h"

#include "core/settings.h"
#include "core/window_manager.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int kStripHeight = 36;

// Moves the window when dragged; maximises or restores on double-click.
class DragStrip : public QWidget {
public:
    DragStrip(WindowManager* windows, QWidget* parent) : QWidget(parent), _windows(windows) {
        setFixedHeight(kStripHeight);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        auto* title = new QLabel(QStringLiteral("Kestrova Player"), this);
        title->setObjectName(QStringLiteral("windowTitle"));
        layout->addWidget(title);
        layout->addStretch();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            _windows->startDragging();
        QWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            _windows->isMaximized() ? _windows->unmaximize() : _windows->maximize();
        QWidget::mouseDoubleClickEvent(event);
    }

private:
    WindowManager* _windows;
};

} // namespace

_Root::_Root(Settings* settings, AppState* state, WindowManager* windows, QWidget* parent)
    : QWidget(parent), _settings(settings), _state(state), _windows(windows) {
    setObjectName(QStringLiteral("root"));
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DragStrip(windows, this));
    auto* placeholder = new QLabel(QStringLiteral("Kestrova Player"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setContent(placeholder);
}

void _Root::setContent(QWidget* content) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (_content) {
        layout->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    if (_content)
        layout->addWidget(_content, 1);
}
