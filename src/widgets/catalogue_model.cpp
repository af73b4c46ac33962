/*
 * Backs three flat lists with copies of the data they are given, and resets a model only when the
 * incoming rows differ from those held. In the catalogue, a row number picks a position from the
 * row list, that position picks the entry, and the entry's uid keys the hashes of watched shares
 * and programmes on air. Changes of focus, selection or marks are sent as dataChanged instead,
 * which leaves the view's current item alone. New shares are stored without a signal, so a caller
 * follows setProgress with refreshMarks to have the cards redrawn.
 */
#include "widgets/catalogue_model.h"

#include "core/rules/library_rules.h"

CatalogueModel::CatalogueModel(QObject* parent) : QAbstractListModel(parent) {}

bool CatalogueModel::setEntries(const EntryList& items, const QList<int>& rows) {
    // An identity test on the shared storage, so its cost does not grow with the list. Equal
    // entries held in separate storage count as a change and cause a reset.
    const bool sameItems = items.isSharedWith(_items) && items.size() == _items.size();
    // Sizes first: the toolkit compares two empty lists by handing null to memcmp.
    const bool sameRows = rows.size() == _rows.size() && (rows.isEmpty() || rows.isSharedWith(_rows) || rows == _rows);
    if (sameItems && sameRows)
        return false;
    beginResetModel();
    _items = items;
    _rows = rows;
    endResetModel();
    return true;
}

bool CatalogueModel::setEntries(const EntryList& items) {
    // Three entries give the rows 0, 1, 2. The list is built afresh on each call, so an unchanged
    // one is recognised by the value comparison in the other overload.
    QList<int> rows(items.size());
    for (int i = 0; i < rows.size(); ++i)
        rows[i] = i;
    return setEntries(items, rows);
}

void CatalogueModel::setProgress(QHash<QString, double> byUrl) {
    _progress = std::move(byUrl);
}

std::optional<double> CatalogueModel::progressAt(int row) const {
    if (_progress.isEmpty())
        return std::nullopt;
    // The lookup uses uid(), so the keys handed to setProgress must have that form. A stored share
    // of 0 is still returned as a value, unlike a missing one.
    const auto it = _progress.constFind(entryAt(row).uid());
    if (it == _progress.cend())
        return std::nullopt;
    return it.value();
}

// The focus is a row number, not an entry, and setEntries leaves it as it is.
void CatalogueModel::setFocusedRow(int row) {
    if (row == _focused)
        return;
    const int old = _focused;
    _focused = row;
    // The row losing the focus and the row gaining it both need a repaint. Going from -1 to 4
    // signals row 4 alone, and a row beyond the end of a shorter list is passed over.
    for (int changed : {old, row}) {
        if (changed >= 0 && changed < count())
            emit dataChanged(index(changed), index(changed), {int(Role::focused)});
    }
}

void CatalogueModel::setOnAir(const QHash<QString, QString>& byUid) {
    // Known channels are overwritten and channels absent from the argument keep their programme.
    for (auto it = byUid.cbegin(); it != byUid.cend(); ++it)
        _onAir.insert(it.key(), it.value());
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1));
}

QString CatalogueModel::onAirAt(int row) const {
    return _onAir.isEmpty() ? QString() : _onAir.value(entryAt(row).uid());
}

void CatalogueModel::refreshMarks() {
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {int(Role::favourite), int(Role::progress)});
}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return entryAt(row).name();
    case int(Role::uid):
        return entryAt(row).uid();
    case int(Role::favourite):
        return isFavourite(row);
    case int(Role::progress): {
        const std::optional<double> progress = progressAt(row);
        // An invalid variant tells the view that there is no share, which a 0 would not.
        return progress ? QVariant(*progress) : QVariant();
    }
    case int(Role::focused):
        return row == _focused;
    default:
        return {};
    }
}

void ContinueModel::setRows(const QList<Progress>& rows) {
    if (rows == _rows)
        return;
    beginResetModel();
    _rows = rows;
    endResetModel();
}

int ContinueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ContinueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return _rows[index.row()].name;
    return {};
}

void CategoryModel::setRows(QList<Row> rows, const QString& selected) {
    // The sizes must be compared first, because std::equal with three iterators reads as many
    // elements from the second list as the first one has.
    const bool same = rows.size() == _rows.size() &&
                      std::equal(rows.cbegin(), rows.cend(), _rows.cbegin(), [](const Row& a, const Row& b) {
                          return a.id == b.id && a.label == b.label && a.count == b.count && a.locked == b.locked;
                      });
    if (same) {
        if (selected != _selected) {
            _selected = selected;
            // Selection is worked out per row from the id, so the whole range is announced instead
            // of searching for the old and new rows.
            if (!_rows.isEmpty())
                emit dataChanged(index(0), index(int(_rows.size()) - 1), {int(Role::selected)});
        }
        return;
    }
    beginResetModel();
    _rows = std::move(rows);
    _selected = selected;
    endResetModel();
}

int CategoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant CategoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row& row = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return row.label;
    case int(Role::id):
        return row.id;
    case int(Role::count):
        return row.count;
    case int(Role::selected):
        return row.id == _selected;
    case int(Role::locked):
        return row.locked;
    default:
        return {};
    }
}
