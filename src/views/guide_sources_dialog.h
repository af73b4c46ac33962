#pragma once

#include "core/state/app_state.h"
#include "core/xmltv/guide_types.h"
#include "widgets/dialog_frame.h"

#include <QList>

class IconButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SwitchToggle;

// The current playlist's programme guides: every address with the outcome of its last reading, a
// switch and a time shift each, the viewer's own addresses (added here, removable), and "Update now".
// Follows the state while open: a reading that ends shows at once.
class GuideSourcesDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit GuideSourcesDialog(AppState* state, QWidget* parent = nullptr);

    struct SourceRow {
        qint64 id = 0;
        SwitchToggle* toggle = nullptr;
        QLabel* address = nullptr;
        QLabel* status = nullptr;
        QComboBox* shift = nullptr;
        IconButton* remove = nullptr; // only for the viewer's own
    };
    const QList<SourceRow>& rows() const { return _rows; }
    QLineEdit* addressField() const { return _address; }
    QPushButton* addButton() const { return _add; }
    QPushButton* refreshButton() const { return _refresh; }
    QLabel* emptyLabel() const { return _empty; }

    // The one line a source's state reads as (also the playlist card's guide line).
    static QString statusText(const GuideSource& source, bool refreshing,
                              const std::optional<AppState::GuideProgress>& progress = std::nullopt);
    // One line for all of a playlist's sources (its card).
    static QString summary(const QList<GuideSource>& sources, bool refreshing,
                           const std::optional<AppState::GuideProgress>& progress = std::nullopt);

private:
    void _render();
    void _check();
    QCoro::Task<void> _addSource();

    AppState* _state;
    QWidget* _list;
    QLabel* _empty;
    QList<SourceRow> _rows;
    QList<GuideSource> _shown;
    QLineEdit* _address;
    QLabel* _addressError;
    QPushButton* _add;
    QPushButton* _refresh;
};
