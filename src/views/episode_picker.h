#pragma once

#include "core/rules/discovery_rules.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class BrandedLoader;
class QLabel;
class QListView;
class QStackedWidget;
class TmdbClient;

// The episodes of one series with what the film database adds to each.
class EpisodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Role { row = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setEpisodes(QList<Episode> episodes);
    // Film-database episodes under their keys (season "." episode, integers).
    void addDecorations(const QHash<QString, TmdbEpisode>& decorations);
    const QList<Episode>& episodes() const { return _episodes; }
    discovery::EpisodeRow rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Episode> _episodes;
    QHash<QString, TmdbEpisode> _decorations;
};

// Paints an episode row: still, name, facts, overview and a play icon in a rounded box.
class EpisodeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The dialog in which the viewer picks an episode of a series: the provider's episodes at once, then
// season by season the film database's stills, names, dates and summaries. A click or Enter on a row
// closes it with that episode; the close button and Escape close it with none.
class EpisodePicker : public QDialog {
    Q_OBJECT
public:
    EpisodePicker(Entry series, AppState* state, QWidget* parent = nullptr);
    ~EpisodePicker() override;

    // Filled when the viewer picked an episode; shared so it outlives the dialog.
    std::shared_ptr<std::optional<Episode>> result() const { return _result; }

    // What the dialog shows.
    QListView* list() const { return _list; }
    EpisodeListModel* episodes() const { return _model; }
    QString errorText() const;
    bool showsLoader() const;
    // The film-database requests of this picker are all answered (or were never made).
    bool decorationFinished() const { return _decorationFinished; }
    QSize sizeHint() const override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadTmdb(QList<Episode> episodes);
    void _choose(int row);
    void _retranslate();

    Entry _series;
    AppState* _state;
    std::unique_ptr<TmdbClient> _tmdb;
    std::shared_ptr<std::optional<Episode>> _result = std::make_shared<std::optional<Episode>>();
    bool _decorationFinished = false;
    bool _failed = false;

    QStackedWidget* _body;
    BrandedLoader* _loader;
    QWidget* _close = nullptr;
    QLabel* _error;
    QListView* _list;
    EpisodeListModel* _model;
};
