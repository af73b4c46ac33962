#pragma once

#include "core/xmltv/guide_types.h"
#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"
#include "widgets/dialog_frame.h"

class QLabel;

// What the timeline shows of one programme: its title, channel, day and times, then the stored
// details as they arrive (sub-title, description, categories). One button for what can be done with
// it now: watch it on air, replay it, or be reminded before it starts.
class GuideProgrammeDialog : public DialogFrame {
    Q_OBJECT
public:
    // Result codes besides Rejected.
    enum Choice { watch = 2, replay, remind };

    GuideProgrammeDialog(const Entry& channel, const EpgItem& programme, qint64 now, bool canReplay,
                        QWidget* parent = nullptr);

    // The stored details arrived; nothing found shows that there is no description.
    void setDetails(const std::optional<GuideProgramme>& details);
    QLabel* whenLabel() const { return _when; }
    QLabel* descriptionLabel() const { return _description; }
    QPushButton* actionButton() const { return _action; }

private:
    QLabel* _when;
    QLabel* _subTitle;
    QLabel* _description;
    QLabel* _categories;
    QPushButton* _action = nullptr;
};
