#pragma once

#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>

// Geometry of the guide's rows and recent cards.
struct GuideStyle {
    int rowHeight = 76;
    int rowGap = 8;
    int rowPadding = 12;
    int numberWidth = 24;
    QSize logo{56, 40};
    int leadingWidth = 84;
    int playIcon = 24;
    int progressHeight = 3;
    int progressWidth = 220;
    int lineGap = 3;
    int listSide = 24;
    int recentHeight = 72;
    int recentWidth = 150;
    int recentGap = 8;
    QSize recentLogo{44, 40};
    int searchWidth = 280;
    int iconSize = 18;
};
inline constexpr GuideStyle kGuideStyle{};

// The channels the guide lists: positions in the catalogue's live list, with the programme of each as
// the guide's cache holds it. Display role: the channel name.
class GuideChannelModel : public QAbstractListModel {
    Q_OBJECT
public:
    // By the channel's programme key (epg::programmeKey).
    using Lookup = std::function<const QList<EpgItem>*(const QString& key)>;
    enum Role { numberRole = Qt::UserRole + 1, logoRole, programmeRole, progressRole, nextRole };

    explicit GuideChannelModel(Lookup lookup, QObject* parent = nullptr);

    // The catalogue's live list and the positions in it to show, in order.
    void setChannels(const EntryList& live, const QList<int>& rows);
    // The time the programme lines are worked out for.
    void setNow(qint64 now);
    // A channel's programme arrived: its rows paint again.
    void programmeChanged(const QString& key);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Entry& entryAt(int row) const { return _live[_rows[row]]; }
    const QList<int>& rows() const { return _rows; }
    // The programme line of a row: the current title with its times, or the loading / no-guide text.
    QString programmeText(int row) const;
    // How far the current programme has run, or -1 for no bar.
    double progressOf(int row) const;
    // "Next: …" or "".
    QString nextText(int row) const;

private:
    Lookup _lookup;
    EntryList _live;
    QList<int> _rows;
    QMultiHash<QString, int> _rowsById;
    qint64 _now = 0;
};

// Paints a guide row: a rounded outlined card with the number, the logo, the name, the programme line,
// its progress bar, the next programme and a play icon.
class GuideRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The recently played channels, newest first. Display role: the channel name.
class RecentChannelModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setChannels(const EntryList& channels);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Entry& entryAt(int row) const { return _channels[row]; }

private:
    EntryList _channels;
};

// Paints a recent-channel card: logo above or beside the name in at most two lines.
class RecentCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list of guide rows or recent cards: asks for the logos of the rows in sight only, and repaints as
// they arrive. `rowsShown` is sent whenever the rows in sight may have changed.
class GuideListView : public QListView {
    Q_OBJECT
public:
    explicit GuideListView(QWidget* parent = nullptr);
    ~GuideListView() override;

    // Room beside the rows, inside the scrolled area.
    void setSideMargins(int start, int end) { setViewportMargins(start, 0, end, 0); }
    // The first and last rows in sight; {-1, -1} when none.
    std::pair<int, int> visibleRows() const;

signals:
    void rowsShown();
    // A row was picked, by a click or by Enter on the current row: once per press, whether or not the
    // style activates items on a single click.
    void chosen(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    void _schedule();
    void _wantLogos();
    QTimer* _soon;
};
