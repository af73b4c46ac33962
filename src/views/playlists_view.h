#pragma once

#include "core/xtream/records.h"
#include "widgets/dialog_frame.h"
#include "widgets/playlist_row.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class BrandedLoader;
class BrandedState;
class CircularProgress;
class IconButton;
class Navigator;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Settings;

// One stored playlist: type icon, name over user name, and at its end the status of the current one,
// an edit and a delete button. A click on any other playlist's card switches to it.
class PlaylistCard : public PlaylistRow {
    Q_OBJECT
public:
    explicit PlaylistCard(const Profile& row, QWidget* parent = nullptr);

    const Profile& row() const { return _row; }
    qint64 profileId() const;
    QString subtitle() const;
    bool isCurrent() const { return _current; }
    // The current card shows `pill`, or the word "Active" without one.
    void setCurrent(bool current, std::optional<StatusPill> pill);
    std::optional<StatusPill> pill() const { return _pill; }
    // The current card's programme-guide line, after the user name; "" shows none.
    void setGuideLine(const QString& line);
    QString guideLine() const { return _guideLine; }
    // Opens the playlist's guides; shown on the current card only.
    IconButton* guideButton() const { return _guide; }
    IconButton* editButton() const { return _edit; }
    IconButton* deleteButton() const { return _delete; }
    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int _buttonsWidth() const;
    void _show();

    Profile _row;
    bool _current = false;
    std::optional<StatusPill> _pill;
    QString _guideLine;
    IconButton* _guide;
    IconButton* _edit;
    IconButton* _delete;
};

// What the add and edit dialogs give back; it outlives the dialog, which the shell deletes.
struct PlaylistForm {
    QString name;
    QString username;
    QString password;
    QString address;
};

// Add or edit one playlist: name, user name and password for a provider account, or name and address
// for an M3U playlist (whose main button waits for an http or https address).
class PlaylistDialog : public DialogFrame {
    Q_OBJECT
public:
    enum class Mode { addXtream, editXtream, addM3u, editM3u };
    PlaylistDialog(Mode mode, const Profile& row = {}, QWidget* parent = nullptr);

    std::shared_ptr<PlaylistForm> form() const { return _form; }
    QLineEdit* nameField() const { return _name; }
    QLineEdit* usernameField() const { return _username; }
    QLineEdit* passwordField() const { return _password; }
    QLineEdit* addressField() const { return _address; }
    QPushButton* mainButton() const { return _main; }

private:
    void _check();

    Mode _mode;
    QLineEdit* _name = nullptr;
    QLineEdit* _username = nullptr;
    QLineEdit* _password = nullptr;
    QLineEdit* _address = nullptr;
    QLabel* _addressError = nullptr;
    QPushButton* _main = nullptr;
    std::shared_ptr<PlaylistForm> _form = std::make_shared<PlaylistForm>();
};

// The playlists stored on this PC: switch, add, edit, delete, and pull the list from the panel again.
// The application state does the work; this screen collects input, confirms and reports.
class PlaylistsView : public QWidget {
    Q_OBJECT
public:
    PlaylistsView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent = nullptr);

    // Whether the first profile list is still on its way.
    bool pending() const { return _pending; }
    QList<PlaylistCard*> cards() const { return _cards; }

private:
    void _refresh();
    QCoro::Task<void> _load();
    void _scheduleRefresh();
    void _render();
    void _rebuildCards();
    void _retranslate();
    std::optional<StatusPill> _statusBadge() const;

    QCoro::Task<void> _sync();
    QCoro::Task<void> _switch(Profile row);
    QCoro::Task<void> _delete(Profile row);
    QCoro::Task<void> _edit(Profile row);
    QCoro::Task<void> _addPlaylist();
    QCoro::Task<void> _addM3u();
    QCoro::Task<void> _showGuides();
    // The state's message of the failure that just happened, else the screen's own.
    QString _failure(const QString& fallbackKey) const;

    AppState* _state;
    Settings* _settings;
    Navigator* _navigator;
    bool _pending = true;
    int _generation = 0;
    bool _refreshQueued = false;
    QList<Profile> _profiles;
    QList<Profile> _shownProfiles;
    QList<PlaylistCard*> _cards;

    QLabel* _title;
    CircularProgress* _busy;
    QPushButton* _syncButton;
    QPushButton* _addM3uButton;
    QPushButton* _addButton;
    QStackedWidget* _stack;
    BrandedLoader* _loader;
    BrandedState* _empty;
    QScrollArea* _scroll;
    QVBoxLayout* _cardsLayout;
};
