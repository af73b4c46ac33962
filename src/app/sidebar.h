#pragma once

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

// A section of the home shell: its id, label key and icon.
struct SectionInfo {
    QString id;
    QString labelKey;
    char32_t icon;
};
// The sections in sidebar order: six above the gap, then playlists and settings.
const QList<SectionInfo>& sidebarSections();
const SectionInfo* sectionInfo(const QString& id);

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

    void setCurrent(const QString& sectionId);
    QString current() const { return _current; }
    // Keys "live", "movies", "series", "favorites"; sections without a key show no count.
    void setCounts(const QMap<QString, int>& counts);
    void setAccountLabel(const QString& label);
    QString accountLabel() const { return _account; }
    void setCollapsed(bool collapsed);
    bool collapsed() const { return _collapsed; }

    NavItem* item(const QString& sectionId) const { return _items.value(sectionId); }
    QToolButton* collapseButton() const { return _toggle; }
    QPushButton* logoutButton() const { return _logoutWide; }
    QToolButton* logoutIconButton() const { return _logoutIcon; }
    QWidget* accountRow() const { return _accountRow; }
    QLabel* productWord() const { return _word; }

    static constexpr int kExpandedWidth = 248;
    static constexpr int kCollapsedWidth = 64;

signals:
    void toggleCollapseRequested();
    void sectionSelected(const QString& sectionId);
    void logoutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _retranslate();
    void _restyle();
    void _applyCollapsed();

    QString _current;
    QString _account;
    bool _collapsed = false;
    QMap<QString, NavItem*> _items;
    QMap<QString, int> _counts;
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
