#pragma once

#include "core/rules/discovery_rules.h"
#include "core/rules/section.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppState;
struct PosterItem;
class BrandedLoader;
class BrandedState;
class Navigator;
class PosterRow;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class RowTitle;
class SectionTile;
class Settings;
class TmdbClient;

// The home screen: a greeting, one tile per section, and rows of posters: what the viewer was
// watching, the films trending, popular and popular in the viewer's country that the catalogue holds,
// and the favourites. The film-database lists are fetched once, when the screen starts. Items open in
// the player, series through the episode picker. Nothing of a locked category is shown.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    // `navigate` switches the shell to a catalogue section (a tile was chosen).
    DashboardView(AppState* state, Settings* settings, Navigator* navigator, std::function<void(Section)> navigate,
                  QWidget* parent = nullptr);
    ~DashboardView() override;

    // What the screen shows.
    bool showsLoader() const;
    QList<SectionTile*> tiles() const { return _tiles; }
    // The titles of the rows shown, in order.
    QStringList rowTitles() const;
    // The row under a title; nullptr when it is not shown.
    PosterRow* row(const QString& title) const;
    BrandedState* emptyState() const { return _empty; }
    // The line that says where the film-database key is set; shown without a key.
    QLabel* keyHint() const { return _keyHint; }
    // Whether the film-database lists have all been answered (or were never asked).
    bool discoveryFinished() const { return _discoveryFinished; }
    // How many film-database requests this screen made.
    int tmdbRequests() const { return _tmdbRequests; }

private:
    enum class RowId { progress, trending, popular, regional, favorites, count };
    struct Row {
        QWidget* box = nullptr;
        RowTitle* title = nullptr;
        PosterRow* posters = nullptr;
        EntryList entries;
    };

    QCoro::Task<void> _loadDiscovery();
    void _refresh();
    void _retranslate();
    void _fillRow(RowId id, const QString& title, const QList<PosterItem>& items, EntryList entries);
    void _play(const Entry& entry);
    QList<discovery::Discovered> _unlocked(const QList<discovery::Discovered>& items,
                                           const QSet<QString>& locked) const;

    AppState* _state;
    Settings* _settings;
    Navigator* _navigator;
    std::function<void(Section)> _navigate;
    std::unique_ptr<TmdbClient> _tmdb;

    QList<discovery::Discovered> _trending;
    QList<discovery::Discovered> _popular;
    QList<discovery::Discovered> _regional;
    QString _regionCode;
    BrandedLoader* _loader = nullptr;
    bool _discoveryFinished = false;
    int _tmdbRequests = 0;
    // Groups by address, for locked continue-watching rows; kept while the library is the same.
    Library _groupsSource;
    QHash<QString, QString> _groups;

    QStackedWidget* _pages;
    QWidget* _loaderPage;
    QWidget* _content;
    QLabel* _welcome;
    QLabel* _subtitle;
    QList<SectionTile*> _tiles;
    QList<Section> _tileSections;
    Row _rows[int(RowId::count)];
    QLabel* _keyHint;
    BrandedState* _empty;
};
