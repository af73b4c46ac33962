#pragma once

#include "core/xtream/models.h"
#include "core/xtream/records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

// Cards of a grid over a list of entries: the rows are positions in that list (the filtered and
// sorted view), so a search over 100k entries makes a list of numbers, not of entries. Also holds
// what the cards show besides the entry: favourite marks, watched shares, the keyboard focus.
class CatalogueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Role { uid = Qt::UserRole + 1, favourite, progress, focused };

    explicit CatalogueModel(QObject* parent = nullptr);

    // Shows `rows` of `items`; a reset only when either changed. Returns whether it did.
    bool setEntries(const EntryList& items, const QList<int>& rows);
    // All of a small list, in its order.
    bool setEntries(const EntryList& items);
    const EntryList& items() const { return _items; }
    const QList<int>& rows() const { return _rows; }
    const Entry& entryAt(int row) const { return _items[_rows[row]]; }
    int count() const { return int(_rows.size()); }

    void setFavouriteTest(std::function<bool(const QString& uid)> test) { _isFavourite = std::move(test); }
    bool isFavourite(int row) const { return _isFavourite && _isFavourite(entryAt(row).uid()); }
    void setProgress(QHash<QString, double> byUrl);
    std::optional<double> progressAt(int row) const;
    // -1: none.
    void setFocusedRow(int row);
    int focusedRow() const { return _focused; }
    void setLiveStyle(bool on) { _liveStyle = on; }
    bool liveStyle() const { return _liveStyle; }
    void setHasInfo(bool on) { _hasInfo = on; }
    bool hasInfo() const { return _hasInfo; }
    void setReduceMotion(bool on) { _reduceMotion = on; }
    bool reduceMotion() const { return _reduceMotion; }
    // The programmes on air by channel uid, merged into what is known; the cards repaint.
    void setOnAir(const QHash<QString, QString>& byUid);
    QString onAirAt(int row) const;
    // Favourite marks or shares changed: every card repaints.
    void refreshMarks();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    EntryList _items;
    QList<int> _rows;
    std::function<bool(const QString&)> _isFavourite;
    QHash<QString, double> _progress;
    QHash<QString, QString> _onAir;
    int _focused = -1;
    bool _liveStyle = false;
    bool _hasInfo = false;
    bool _reduceMotion = false;
};

// The continue-watching rows: the progress the strip shows.
class ContinueModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<Progress>& rows);
    const QList<Progress>& rows() const { return _rows; }
    const Progress& rowAt(int row) const { return _rows[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Progress> _rows;
};

// The category rail's rows: "All" (unless filtered) and the categories with their counts.
class CategoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Role { id = Qt::UserRole + 1, count, selected, locked };
    struct Row {
        QString id;    // "__all__" or the category name
        QString label; // what the row shows
        int count = 0;
        bool locked = false; // behind the parental PIN
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows, const QString& selected);
    const QList<Row>& rowList() const { return _rows; }
    const Row& rowAt(int row) const { return _rows[row]; }
    QString selectedId() const { return _selected; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Row> _rows;
    QString _selected;
};
