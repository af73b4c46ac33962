#pragma once

#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QDialog;

// What the play service asks of the player page when it opens one (screens go through `PlayService`).
struct PlayerRequest {
    Entry entry;
    qint64 resumeMs = 0;
    // Live zapping: the channels of the list the viewer opened the channel from, and its place there.
    QList<Entry> channels;
    int channelIndex = -1;
    // Series: what plays after the current episode ends; empty when nothing follows. The player page
    // closes itself before it runs it.
    std::function<void()> onNext;
    bool hasNext = false;
    // The series an episode belongs to (the entry carries the episode's own title); the top bar names both.
    QString series;
    // A past programme of the live channel to replay from its archive instead of the live stream (the
    // guide's catch-up); the live stream plays when it has no catch-up address.
    std::optional<EpgItem> catchup = {};
};

// How a screen reaches the shell: pages, sheets, dialogs and short messages. The shell implements it;
// screens get it in their constructor, so each screen can be built and tested alone with a fake.
class Navigator {
public:
    virtual ~Navigator() = default;

    // Pushes the full-window player over the shell.
    virtual void openPlayer(PlayerRequest request) = 0;
    // The detail sheet of a film or series; `play` is its play action.
    virtual void openDetails(Entry entry, std::function<void()> play) = 0;
    // The episode picker of a series; nothing when the viewer closed it without a choice.
    virtual QCoro::Task<std::optional<Episode>> pickEpisode(Entry series) = 0;
    // Shows `dialog` in the window over a scrim (Escape rejects it) and resolves with its result code
    // (QDialog::Accepted / Rejected, or the value given to done()). The dialog is deleted after it closes.
    virtual QCoro::Task<int> showDialog(QDialog* dialog) = 0;
    // A short message at the bottom of the window.
    virtual void showSnack(const QString& text) = 0;
    // A full-window page over everything shown (the person page). It closes itself (hide and
    // deleteLater); the shell keeps it sized to the window until then.
    virtual void openPage(QWidget* page) { page->show(); }
};
