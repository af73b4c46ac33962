#pragma once

#include "views/settings_categories.h"
#include "widgets/dialog_frame.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class CircularProgress;
class LanguageDropdown;
class Navigator;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Settings;
class SwitchToggle;

// The "Check for updates" line of the about section: its message and the check itself.
class UpdateRow : public QWidget {
    Q_OBJECT
public:
    UpdateRow(AppState* state, Navigator* navigator, QWidget* parent = nullptr);
    bool checking() const { return _checking; }
    void render();

private:
    QCoro::Task<void> _check();

    AppState* _state;
    Navigator* _navigator;
    bool _checking = false;
    std::optional<QString> _messageKey;
    QLabel* _message;
    QPushButton* _checkButton;
    CircularProgress* _spinner;
    QLabel* _notes;
    QPushButton* _download;
};

// Enter, check and keep the viewer's own film-database key.
class FilmKeyDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit FilmKeyDialog(Settings* settings, QWidget* parent = nullptr);
    QLineEdit* keyField() const { return _field; }
    QLabel* statusLabel() const { return _status; }
    QPushButton* saveButton() const { return _save; }
    bool checking() const { return _checking; }

private:
    QCoro::Task<void> _checkAndSave();
    void _showStatus(const QString& key, bool error);
    void _retranslate();

    Settings* _settings;
    QLabel* _about;
    QLineEdit* _field;
    QLabel* _status;
    QString _statusKey;
    QPushButton* _cancel;
    QPushButton* _save;
    bool _checking = false;
};

// Account and device details, every preference, reload, category visibility and the parental lock,
// clearing local data, the version and update check, contact and log-out. Each control writes its
// preference at once; the screen reads everything anew whenever it redraws.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent = nullptr);

    // The address the contact button opens.
    static QString contactAddress();

private:
    struct Choice {
        QString key;   // translated text key; empty when `fixed` is shown as it is
        QString fixed; // a text shown in every language
        QString value;
    };
    struct Dropdown {
        QComboBox* box;
        QList<Choice> choices;
        std::function<QString()> current;
        std::function<void(const QString&)> apply;
    };
    struct Toggle {
        SwitchToggle* toggle;
        std::function<bool()> current;
    };

    void _build();
    void _buildAccount();
    void _buildLibrary();
    void _buildAppearance();
    void _buildPlayback();
    void _buildStreaming();
    void _buildFilmDatabase();
    void _buildCategories();
    void _buildLocalData();
    void _buildAbout();
    QWidget* _row(QVBoxLayout* rows, const QString& labelKey, QWidget* value, const QString& secondKey = {});
    QLabel* _valueRow(QVBoxLayout* rows, const QString& labelKey, const char* objectName);
    QWidget* _copyRow(QVBoxLayout* rows, const QString& labelKey, const char* objectName, QLabel** value);
    QComboBox* _dropdown(QVBoxLayout* rows, const QString& labelKey, const char* objectName, QList<Choice> choices,
                         std::function<QString()> current, std::function<void(const QString&)> apply);
    SwitchToggle* _switch(QVBoxLayout* rows, const QString& labelKey, const QString& secondKey,
                          const char* objectName, std::function<bool()> current, std::function<void(bool)> apply);
    QPushButton* _button(QWidget* parent, const char* objectName, const QString& textKey, char32_t glyph,
                         bool filled = false);
    SettingsSection* _section(const QString& titleKey);

    void _render();
    void _renderAccount();
    void _renderCategories();
    void _retranslate();
    void _restyle();
    void _toast(const QString& text);
    // The text key of a label, kept so it follows the language.
    void _translated(QWidget* widget, const QString& key);

    QCoro::Task<void> _reload();
    QCoro::Task<void> _clearHistory(QString kind);
    QCoro::Task<void> _clearFavorites();
    QCoro::Task<void> _clearCache();
    QCoro::Task<void> _openHideCategories();
    QCoro::Task<void> _setFilmKey();
    QCoro::Task<void> _removeFilmKey();
    QCoro::Task<bool> _confirm(QString titleKey, QString messageKey);
    void _openContact();
    void _copy(const QString& label, const QString& value);

    AppState* _state;
    Settings* _settings;
    Navigator* _navigator;
    bool _reloading = false;

    QList<Dropdown> _dropdowns;
    QList<Toggle> _toggles;
    QList<QPair<QWidget*, QString>> _texts;
    QList<QPair<QPushButton*, char32_t>> _icons;
    QList<SettingsSection*> _sections;

    // Category lists of the library last shown, recounted only when the library changes.
    const void* _countedLive = nullptr;
    const void* _countedMovies = nullptr;
    const void* _countedSeries = nullptr;
    qsizetype _countedSizes = -1;
    QStringList _liveGroups;
    QStringList _vodGroups;

    QVBoxLayout* _column;
    QLabel* _title;
    QLabel* _username;
    QLabel* _status;
    QLabel* _expires;
    QLabel* _connections;
    QWidget* _macRow;
    QLabel* _mac;
    QWidget* _deviceIdRow;
    QLabel* _deviceId;
    QPushButton* _reloadButton;
    LanguageDropdown* _language;
    QLabel* _filmKey;
    QPushButton* _filmKeyButton;
    QPushButton* _filmKeyRemove;
    SettingsSection* _categories;
    QLabel* _categoriesSummary;
    ParentalSection* _parental;
    UpdateRow* _update;
};
