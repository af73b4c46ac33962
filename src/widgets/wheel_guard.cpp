#include "widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!takesWheel(widget))
            return false;
        if (type == QEvent::Polish) {
            // The wheel must not hand such a control the focus on its way to the page.
            if (widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (widget->hasFocus())
            return false;
        // Ignored and consumed: Qt hands the wheel on to the parents, up to the scroll area.
        event->ignore();
        return true;
    }

private:
    static bool takesWheel(const QWidget* widget) {
        // A slider in a scroll bar is the scroll bar itself, which the wheel is for.
        if (widget->inherits("QScrollBar"))
            return false;
        return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
               qobject_cast<const QAbstractSlider*>(widget);
    }
};

} // namespace

void guardWheels(QApplication& app) {
    static const QString name = QStringLiteral("wheelGuard");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new WheelGuard(&app);
    guard->setObjectName(name);
    app.installEventFilter(guard);
}
