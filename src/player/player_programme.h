#pragma once

#include "core/xtream/xtream_client.h"
#include "widgets/dialog_frame.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class ElidedLabel;
class QListView;

// Under the player's title while a live channel has a current programme: "● " and its title with its
// times, a thin bar of how far it has run, and "Next: " with the next title and its start.
class ProgrammeLines : public QWidget {
    Q_OBJECT
public:
    explicit ProgrammeLines(QWidget* parent = nullptr);

    // Nothing shows without a current programme.
    void render(const std::optional<EpgItem>& now, double progress, const std::optional<EpgItem>& next);
    QString nowText() const { return _nowText; }
    QString nextText() const { return _nextText; }
    // Whether the progress bar shows (only for a programme whose start is before its end).
    bool showsBar() const { return _bar; }
    double progress() const { return _progress; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _nowText;
    QString _nextText;
    bool _bar = false;
    double _progress = 0;
};

// The programmes of a channel for the catch-up list, as they were when the list opened.
class CatchupModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { airingRole = Qt::UserRole + 1, timeRole };
    CatchupModel(QList<EpgItem> items, qint64 now, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const EpgItem& item(int row) const { return _items[row]; }
    // Only ended programmes can be replayed.
    bool canReplay(int row) const;

private:
    QList<EpgItem> _items;
    qint64 _now;
};

// One dense row of the catch-up list: the airing icon, the title and the times below it.
class CatchupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "TV Guide · <channel>": the channel's programmes; choosing an ended one closes the dialog with it.
class CatchupDialog : public DialogFrame {
    Q_OBJECT
public:
    CatchupDialog(const QString& channel, const QList<EpgItem>& items, qint64 now, QWidget* parent = nullptr);

    QListView* list() const { return _list; }
    QLabel* emptyLabel() const { return _empty; }
    // The one-line title, "TV Guide · " and the channel.
    ElidedLabel* title() const { return _title; }
    // What the viewer chose, once the dialog was accepted.
    const std::optional<EpgItem>& chosen() const { return _chosen; }
    // A choice of time shift for the channel's guide under the list (channels with a stored guide);
    // `current` is the viewer's own, nothing when none.
    void offerShift(std::optional<double> current);
    QComboBox* shiftBox() const { return _shift; }

signals:
    // Sent just before the dialog closes with the viewer's choice.
    void chose(const EpgItem& item);
    // The viewer asked for a programme's information (I, or the context menu on its row); the dialog
    // closes for it, as it does for a choice.
    void informationAsked(const EpgItem& item);
    // The viewer picked another shift for the channel's guide (nothing: automatic).
    void shiftChosen(std::optional<double> hours);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _choose(const QModelIndex& index);
    void _askInformation(const QModelIndex& index);
    void _followLanguage();
    void _retranslate();

    QString _channel;
    CatchupModel* _model = nullptr;
    ElidedLabel* _title = nullptr;
    QListView* _list = nullptr;
    QLabel* _empty = nullptr;
    QComboBox* _shift = nullptr;
    QLabel* _shiftLabel = nullptr;
    std::optional<EpgItem> _chosen;
};

// The information of a film or episode: quality and duration chips and the description, which may
// still be on its way when the dialog opens.
class InfoDialog : public DialogFrame {
    Q_OBJECT
public:
    // `duration` in seconds; no chip when it is 0. No description line at all without `hasDescription`.
    InfoDialog(const QString& title, int videoHeight, double duration, bool hasDescription,
               QWidget* parent = nullptr);

    // The description arrived: "" shows that there is none.
    void setDescription(const QString& text);
    QStringList chipTexts() const;
    QLabel* descriptionLabel() const { return _description; }

private:
    void _retranslate();
    void _showDescription(const QString& shown);

    int _videoHeight;
    double _duration;
    QList<QLabel*> _chips;
    QLabel* _description = nullptr;
    // The description once it arrived.
    std::optional<QString> _descriptionText;
};
