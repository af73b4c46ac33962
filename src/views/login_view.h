#pragma once

#include "widgets/playlist_row.h"

#include <QJsonObject>
#include <QList>
#include <QPushButton>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class CircularProgress;
class ElidedLabel;
class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class Settings;

// The pill of a panel playlist's status; a word the panel uses that is no known status shows as it is.
StatusPill statusBadgeFor(const QString& status);

// One panel playlist on the sign-in screen: name over user name, its status and a chevron. Up and Down
// move between the listed playlists.
class PanelPlaylistRow : public PlaylistRow {
    Q_OBJECT
public:
    PanelPlaylistRow(const QJsonObject& item, QWidget* parent = nullptr);

    const QJsonObject& item() const { return _item; }
    QString title() const;
    StatusPill badge() const { return statusBadgeFor(_item.value(QStringLiteral("status")).toString()); }
    // Shows the status again in the language and theme now applied.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QJsonObject _item;
};

// The main button of the add form; while busy it shows a small spinner and is disabled.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return _busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool _busy = false;
    CircularProgress* _spinner;
};

// The sign-in screen: the playlists the panel holds for this PC (one click signs in), a form to add a
// new playlist, the device id, a contact action and a notice when the panel cannot be reached.
class LoginView : public QWidget {
    Q_OBJECT
public:
    LoginView(AppState* state, Settings* settings, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    bool loadingPlaylists() const { return _loadingPlaylists; }
    bool showAddForm() const { return _showAddForm; }
    const QList<QJsonObject>& panelPlaylists() const { return _panelPlaylists; }
    // The message under the content ("" when none).
    QString formError() const;
    QList<PanelPlaylistRow*> rows() const { return _rows; }

    QLineEdit* nameField() const { return _name; }
    QLineEdit* usernameField() const { return _username; }
    QLineEdit* passwordField() const { return _password; }
    BusyButton* submitButton() const { return _submit; }

    // The form's sign-in (main button, Enter in the password field).
    void submit();
    // Signs in to a playlist the panel lists.
    void signInTo(const QJsonObject& item);
    // The address the contact button opens.
    QString contactAddress() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> _open();
    QCoro::Task<void> _add(QString name, QString password, QString username);
    QCoro::Task<void> _existing(QJsonObject item);
    QCoro::Task<void> _attempt(std::function<QCoro::Task<void>(AppState*)> signIn, QString fallbackKey);
    QCoro::Task<void> _retry();
    void _setError(std::optional<QString> key, std::optional<QString> text = std::nullopt);
    void _showForm(bool show);
    void _fillRows();
    void _render();
    void _retranslate();
    void _restyle();

    AppState* _state;
    Settings* _settings;
    bool _started = false;
    bool _busy = false;
    // A message of this screen is kept as its key so it follows the language; others as received.
    std::optional<QString> _errorKey;
    std::optional<QString> _errorText;
    bool _showAddForm = false;
    QList<QJsonObject> _panelPlaylists;
    bool _loadingPlaylists = true;

    QLabel* _title;
    QWidget* _languagePill;
    CircularProgress* _loading;
    QWidget* _listSection;
    QLabel* _listHeading;
    QVBoxLayout* _rowsLayout;
    QList<PanelPlaylistRow*> _rows;
    QPushButton* _addAnother;
    QWidget* _formSection;
    QFrame* _welcome;
    QLabel* _welcomeHeading;
    QLabel* _intro;
    QLabel* _noSubscription;
    QLabel* _prompt;
    QLabel* _nameLabel;
    QLabel* _usernameLabel;
    QLabel* _passwordLabel;
    QLineEdit* _name;
    QLineEdit* _username;
    QLineEdit* _password;
    BusyButton* _submit;
    QPushButton* _back;
    QLabel* _error;
    QPushButton* _contact;
    ElidedLabel* _deviceId;
    QFrame* _unreachable;
    QLabel* _unreachableIcon;
    QLabel* _unreachableText;
    QPushButton* _retryButton;
};
