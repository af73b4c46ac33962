#pragma once

#include "core/rules/discovery_rules.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class BrandedState;
class Navigator;
class PosterGrid;
class QLabel;
class QListWidget;
class QPushButton;
class TmdbClient;

// Opens the watch page of a video key in the system browser; false when the address is not http(s)
// or the browser did not open.
bool openTrailer(const QString& key);

// Looks a title up among the viewer's films and series (films first, at most 40, locked categories
// left out) and plays a hit. A film plays at once; a series opens its episode picker. The view under
// the dialog stays open.
class PlaylistSearchDialog : public QDialog {
    Q_OBJECT
public:
    PlaylistSearchDialog(const QString& title, AppState* state, Navigator* navigator, QWidget* parent = nullptr);

    const EntryList& hits() const { return _hits; }
    PosterGrid* grid() const { return _grid; }
    BrandedState* emptyState() const { return _empty; }
    QLabel* header() const { return _header; }
    QSize sizeHint() const override;

private:
    QCoro::Task<void> _play(Entry entry);

    AppState* _state;
    Navigator* _navigator;
    EntryList _hits;
    QLabel* _header;
    PosterGrid* _grid;
    BrandedState* _empty;
};

// The videos of a title; a row opens its watch page in the system browser and closes the picker.
class VideoPickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit VideoPickerDialog(QList<TmdbVideo> videos, QWidget* parent = nullptr);
    QListWidget* list() const { return _list; }
    QSize sizeHint() const override;

private:
    QList<TmdbVideo> _videos;
    QListWidget* _list;
};

// A film of the person page: artwork, year, rating, overview, "Find Movie" (the catalogue search) and
// "Watch Trailer".
class FilmActionsDialog : public QDialog {
    Q_OBJECT
public:
    FilmActionsDialog(TmdbCredit film, std::shared_ptr<TmdbClient> tmdb, AppState* state, Navigator* navigator,
                      QWidget* parent = nullptr);

    QLabel* meta() const { return _meta; }
    QString headerAddress() const { return _headerAddress; }
    QPushButton* findButton() const { return _find; }
    QPushButton* trailerButton() const { return _trailer; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    QCoro::Task<void> _watchTrailer();
    void _findMovie();

    TmdbCredit _film;
    std::shared_ptr<TmdbClient> _tmdb;
    AppState* _state;
    Navigator* _navigator;
    QString _headerAddress;
    QLabel* _meta;
    QPushButton* _find;
    QPushButton* _trailer;
};
