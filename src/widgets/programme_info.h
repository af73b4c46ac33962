#pragma once

#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"
#include "widgets/dialog_frame.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class Reminders;

// A programme's information: its channel, day and times, sub-title and description. A programme
// ahead offers a reminder, set or cancelled at once from the dialog; the player and the guide share it.
class ProgrammeInfoDialog : public DialogFrame {
    Q_OBJECT
public:
    // Without `reminders` no reminder is offered.
    ProgrammeInfoDialog(Entry channel, EpgItem item, Reminders* reminders, QWidget* parent = nullptr);

    // None when the programme has started or no reminders are kept.
    QPushButton* remindButton() const { return _remind; }
    QLabel* noteLabel() const { return _note; }

private:
    void _retranslate();
    QCoro::Task<void> _toggle();

    const Entry _channel;
    const EpgItem _item;
    Reminders* _reminders;
    QLabel* _when;
    QLabel* _description;
    QLabel* _note = nullptr;
    QPushButton* _remind = nullptr;
    bool _failed = false;
    bool _busy = false;
};
