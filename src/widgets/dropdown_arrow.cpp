/*
 * Replaces a combo box's own arrow with a glyph in the theme's colour. A style sheet blanks the
 * native arrow, and a label that is a child of the box is laid over the arrow area. The label
 * filters the box's events: changes of size, direction or style move it, changes of palette or
 * enabled state redraw it.
 */
#include "widgets/dropdown_arrow.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

struct ArrowStyle {
    int box = 28;
    int glyph = 20;
};
constexpr ArrowStyle kArrow{};

// Keeps the glyph over the arrow box of its drop-down.
class ArrowGlyph : public QLabel {
public:
    explicit ArrowGlyph(QComboBox* box) : QLabel(box), _box(box) {
        // Clicks go through to the box, which opens its list.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAlignment(Qt::AlignCenter);
        box->installEventFilter(this);
        _restyle();
        _place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutDirectionChange:
        case QEvent::StyleChange:
            _place();
            break;
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
            _restyle();
            break;
        default:
            break;
        }
        // The base filter returns false, so the box still handles the event.
        return QLabel::eventFilter(watched, event);
    }

private:
    void _place() {
        QStyleOptionComboBox option;
        option.initFrom(_box);
        option.editable = _box->isEditable();
        QRect arrow = _box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, _box);
        // If the style reports no arrow area, a strip at the trailing end is used: for a box 200
        // wide it starts at 172, or at 0 when mirrored for right-to-left.
        if (arrow.isEmpty())
            arrow = QStyle::visualRect(_box->layoutDirection(), _box->rect(),
                                       QRect(_box->width() - kArrow.box, 0, kArrow.box, _box->height()));
        setGeometry(arrow);
        raise();
    }
    void _restyle() {
        const QColor color = currentPalette().textMuted;
        setPixmap(iconPixmap(glyph::dropDown, _box->isEnabled() ? color : withOpacity(color, 0.4), kArrow.glyph,
                             devicePixelRatioF()));
    }

    QComboBox* _box;
};

} // namespace

void dressDropdown(QComboBox* box) {
    box->setStyleSheet(QStringLiteral("QComboBox::drop-down { border: none; width: %1px; }"
                                      "QComboBox::down-arrow { image: none; width: 0; height: 0; }")
                           .arg(kArrow.box));
    // Made after the style sheet, so its first placement measures the restyled box. The combo box
    // owns it.
    new ArrowGlyph(box);
}
