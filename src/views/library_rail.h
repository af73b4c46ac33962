#pragma once

#include "core/rules/library_rules.h"
#include "widgets/catalogue_model.h"

#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;

// One painted row of the category rail: icon, name cut with an ellipsis, count pill; the chosen row is
// tinted with a bar on its left edge (in both directions).
class RailRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of the rail: Enter chooses the current row like a click does.
class RailList : public QListView {
    Q_OBJECT
public:
    explicit RailList(QWidget* parent = nullptr);

signals:
    void chosen(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The category rail of the library (`_PackagesRail`): a filter field of its own and the list of "All"
// and the section's categories with their counts. Choosing a row calls the selection action.
class PackagesRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    PackagesRail(std::function<void(const QString& id)> select, QWidget* parent = nullptr);

    // The categories, the number of items for "All", the effective category and the categories that
    // are behind the PIN (they show a lock).
    void setCategories(const QList<library::CategoryCount>& categories, int total, const QString& selected,
                       const QSet<QString>& locked = {});
    QLineEdit* filterField() const { return _filter; }
    QAction* clearAction() const { return _clear; }
    RailList* list() const { return _list; }
    CategoryModel* rows() const { return _rows; }

private:
    void _rebuild();
    void _retranslate();
    void _restyle();

    std::function<void(const QString&)> _select;
    QList<library::CategoryCount> _categories;
    int _total = 0;
    QString _selected;
    QSet<QString> _locked;
    QLineEdit* _filter;
    QAction* _search;
    QAction* _clear;
    RailList* _list;
    CategoryModel* _rows;
};
