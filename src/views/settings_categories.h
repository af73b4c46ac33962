#pragma once

#include "widgets/dialog_frame.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class Navigator;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;
class Settings;

// A card of the settings screen: a rounded box with its title in small capitals above its rows.
class SettingsSection : public QFrame {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& titleKey, QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return _rows; }
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _titleKey;
    QLabel* _title;
    QVBoxLayout* _rows;
};

// The names of one category list with a tick per stored name; ticking writes at once.
class CategoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Role { checked = Qt::CheckStateRole };
    // `read` gives the stored names, `write` stores new ones.
    CategoryListModel(std::function<QStringList()> read, std::function<void(QStringList)> write,
                      QObject* parent = nullptr);

    void setNames(const QStringList& names);
    const QStringList& names() const { return _names; }
    bool isChecked(int row) const;
    // Adds or removes the row's name in the stored list.
    void toggle(int row);
    // The stored list changed elsewhere.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::function<QStringList()> _read;
    std::function<void(QStringList)> _write;
    QStringList _names;
    QStringList _stored;
};

// A filter field over a list of categories with their ticks, and a centred notice when nothing matches.
class CategoryPicker : public QWidget {
    Q_OBJECT
public:
    // `hintKey` names the filter's hint in the string tables; `onGlyph` marks a ticked name, `offGlyph`
    // the others.
    CategoryPicker(const QString& hintKey, char32_t onGlyph, char32_t offGlyph, QWidget* parent = nullptr);
    void setModel(CategoryListModel* model, const QStringList& names);
    QLineEdit* filterField() const { return _filter; }
    QListView* list() const { return _list; }
    QLabel* noMatch() const { return _noMatch; }
    // The names shown under the current filter.
    QStringList shownNames() const;

private:
    void _apply();
    void _retranslate();

    QString _hintKey;
    QLineEdit* _filter;
    QStackedWidget* _stack;
    QListView* _list;
    QLabel* _noMatch;
    CategoryListModel* _model = nullptr;
    QStringList _all;
};

// Hides categories per section: a live tab and a films-and-series tab over one filter.
class HideCategoriesDialog : public DialogFrame {
    Q_OBJECT
public:
    HideCategoriesDialog(const QStringList& live, const QStringList& vod, Settings* settings,
                         QWidget* parent = nullptr);
    QTabBar* tabs() const { return _tabs; }
    CategoryPicker* picker() const { return _picker; }
    QPushButton* allVisibleButton() const { return _allVisible; }

private:
    void _retranslate();
    void _showTab(int tab);
    // Shows every category of the current tab again; the other tab's list is untouched.
    void _clearCurrent();

    Settings* _settings;
    QStringList _live;
    QStringList _vod;
    QTabBar* _tabs;
    CategoryPicker* _picker;
    CategoryListModel* _liveModel;
    CategoryListModel* _vodModel;
    QPushButton* _allVisible;
    QPushButton* _done;
};

// Chooses which film and series categories need the parental PIN.
class LockedCategoriesDialog : public DialogFrame {
    Q_OBJECT
public:
    LockedCategoriesDialog(const QStringList& vod, Settings* settings, QWidget* parent = nullptr);
    CategoryPicker* picker() const { return _picker; }

private:
    CategoryPicker* _picker;
    QPushButton* _done;
};

// The parental lock: its status, and setting, changing or removing the PIN and the locked categories.
class ParentalSection : public SettingsSection {
    Q_OBJECT
public:
    ParentalSection(Settings* settings, AppState* state, Navigator* navigator, QWidget* parent = nullptr);
    void render();
    void retranslate();
    void restyle();

signals:
    // Something the settings screen shows changed.
    void changed();

private:
    QCoro::Task<void> _setPin();
    QCoro::Task<bool> _verifyPin();
    QCoro::Task<void> _clearPin();
    QCoro::Task<void> _pickLocked();
    QStringList _vodGroups() const;
    void _toast(const QString& key);

    Settings* _settings;
    AppState* _state;
    Navigator* _navigator;
    QLabel* _status;
    QPushButton* _pinButton;
    QPushButton* _lockedButton;
    QPushButton* _disableButton;
};
