#pragma once

#include "core/rules/section.h"

#include <QAbstractButton>
#include <QColor>
#include <QMap>
#include <QString>
#include <QWidget>

class BrandMark;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

// One sidebar entry: icon, label and count when expanded; the icon alone (with a tooltip) when
// collapsed. The selection bar stays on the left edge in both directions.
class NavItem : public QAbstractButton {
    Q_OBJECT
public:
    NavItem(const QString& label, char32_t icon, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return _label; }
    // −1 shows no count.
    void setCount(int count);
    int count() const { return _count; }
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    void setAccent(const QColor& accent);
    void setCollapsed(bool collapsed);
    bool collapsed() const { return _collapsed; }
    // The count as shown ("" when none).
    QString countText() const;
    // Where the selection bar is painted.
    QRect selectionBarRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _label;
    char32_t _icon;
    int _count = -1;
    bool _selected = false;
    bool _collapsed = false;
    bool _hovered = false;
    QColor _accent;
};

// The home shell's side column: header with collapse toggle, the section entries, the account row and
// log out. Width 248 expanded, 64 collapsed, animated.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(QWidget* parent = nullptr);

    void setCurrent(Section section);
    Section current() const { return _current; }
    // Sections without a count show none.
    void setCounts(const QMap<Section, int>& counts);
    void setAccountLabel(const QString& label);
    QString accountLabel() const { return _account; }
    void setCollapsed(bool collapsed);
    bool collapsed() const { return _collapsed; }

    NavItem* item(Section section) const { return _items.value(section); }
    QToolButton* collapseButton() const { return _toggle; }
    QPushButton* logoutButton() const { return _logoutWide; }
    QToolButton* logoutIconButton() const { return _logoutIcon; }
    QWidget* accountRow() const { return _accountRow; }
    QLabel* productWord() const { return _word; }

    static constexpr int kExpandedWidth = 248;
    static constexpr int kCollapsedWidth = 64;

signals:
    void toggleCollapseRequested();
    void sectionSelected(Section section);
    void logoutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _retranslate();
    void _restyle();
    void _applyCollapsed();

    Section _current = Section::home;
    QString _account;
    bool _collapsed = false;
    QMap<Section, NavItem*> _items;
    QMap<Section, int> _counts;
    QWidget* _header;
    BrandMark* _mark;
    QLabel* _word;
    QToolButton* _toggle;
    QWidget* _accountRow;
    QLabel* _accountIcon;
    QLabel* _accountText;
    QPushButton* _logoutWide;
    QToolButton* _logoutIcon;
    QVariantAnimation* _widthAnimation;
};
