#pragma once

#include "core/rules/discovery_rules.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class QAbstractButton;
class BrandedLoader;
class BrandedState;
class ClampedLabel;
class Navigator;
class PosterGrid;
class PosterImage;
class QLabel;
class QStackedWidget;
class TmdbClient;

// A full-window page about one person of a cast: photo, name, facts and biography, and a grid of the
// films the person acted in, most popular first. A film opens the film actions dialog. The back button
// and Escape close the page.
class ActorView : public QWidget {
    Q_OBJECT
public:
    ActorView(qint64 personId, QString name, QString profilePath, AppState* state, Navigator* navigator,
              QWidget* parent = nullptr);
    ~ActorView() override;

    // What the page shows.
    bool showsLoader() const;
    BrandedState* emptyState() const { return _empty; }
    QString nameText() const;
    // The facts line; "" when it is left out.
    QString factsText() const;
    QString photoAddress() const;
    PosterGrid* films() const { return _grid; }
    bool finished() const { return !_loading; }
    QAbstractButton* backButton() const;

    // The day ages are counted to (tests fix it).
    void setToday(const QDate& today);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _load();
    void _render();
    void _retranslate();
    void _close();

    qint64 _personId;
    QString _name;
    QString _profilePath;
    AppState* _state;
    Navigator* _navigator;
    std::shared_ptr<TmdbClient> _tmdb;
    QList<TmdbCredit> _films;
    std::optional<TmdbPerson> _person;
    bool _loading = true;
    QDate _today;

    class IconButton* _back;
    QStackedWidget* _body;
    BrandedLoader* _loader;
    BrandedState* _empty;
    QWidget* _content;
    QWidget* _bio;
    PosterImage* _photo;
    QLabel* _nameLabel;
    QLabel* _facts;
    ClampedLabel* _biography;
    PosterGrid* _grid;
};
