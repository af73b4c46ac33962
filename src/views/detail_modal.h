#pragma once

#include "core/rules/discovery_rules.h"

#include <QDialog>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppState;
class QAbstractButton;
class CircularProgress;
class ClampedLabel;
class DetailHeader;
class Navigator;
class PosterRow;
class QGridLayout;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class RowTitle;
class TmdbClient;

// The detail sheet of a film or series: what the provider knows about it, completed from the film
// database (artwork, facts, director, plot, cast, recommendations), with the play action given by the
// caller and a trailer. A cast member opens the person page; a recommended title the catalogue search.
class DetailModal : public QDialog {
    Q_OBJECT
public:
    DetailModal(Entry entry, std::function<void()> play, AppState* state, Navigator* navigator,
                QWidget* parent = nullptr);
    ~DetailModal() override;

    // What the sheet shows.
    QStringList chipTexts() const;
    QPushButton* playButton() const { return _play; }
    QPushButton* trailerButton() const { return _trailer; }
    bool trailerBusy() const { return _trailerBusy; }
    bool showsLoading() const;
    bool showsNoDetails() const;
    QString directorText() const;
    QString castText() const;
    QString plot() const;
    PosterRow* castRow() const { return _castRow; }
    PosterRow* recommendRow() const { return _recommendRow; }
    DetailHeader* header() const { return _header; }
    // The header's addresses to try and the one shown (or tried) now; "" once all failed.
    QStringList artCandidates() const;
    QString artAddress() const;
    bool enrichFinished() const { return _enrichFinished; }
    QSize sizeHint() const override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _enrich(QMap<QString, QString> info);
    QCoro::Task<void> _watchTrailer();
    QCoro::Task<void> _fetchArt(QString address, quint64 generation);
    bool _isSeries() const;
    void _retranslate();
    void _render();
    void _syncArt();
    void _artFailed(quint64 generation);

    Entry _entry;
    std::function<void()> _playAction;
    AppState* _state;
    Navigator* _navigator;
    std::unique_ptr<TmdbClient> _tmdb;
    std::shared_ptr<QNetworkAccessManager> _nam;

    QMap<QString, QString> _info;
    bool _loading = true;
    QSet<QString> _failedArt; // addresses that gave no picture
    QString _artLoading; // the address asked for now
    quint64 _artGeneration = 0;
    std::optional<qint64> _tmdbId;
    QList<TmdbCast> _cast;
    std::optional<TmdbDetails> _details;
    QString _director;
    QString _certification;
    QList<TmdbCredit> _recommendations;
    bool _trailerBusy = false;
    bool _enrichFinished = false;

    DetailHeader* _header;
    QWidget* _chips;
    QPushButton* _play;
    QPushButton* _trailer;
    CircularProgress* _trailerSpinner;
    QWidget* _loadingRow;
    QLabel* _loadingText;
    QLabel* _noDetails;
    QLabel* _directorLabel;
    QLabel* _directorValue;
    QLabel* _castLabel;
    QLabel* _castValue;
    QLabel* _plot;
    RowTitle* _castTitle;
    PosterRow* _castRow;
    RowTitle* _recommendTitle;
    PosterRow* _recommendRow;
};

// The sheet's header: the art (or a generic icon), a fade into the surface, the title and a close button.
class DetailHeader : public QWidget {
    Q_OBJECT
public:
    explicit DetailHeader(const QString& title, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    bool hasImage() const { return !_image.isNull(); }
    QAbstractButton* closeButton() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width / 2; }
    QSize sizeHint() const override { return {760, 380}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _retranslate();

    QString _title;
    QImage _image;
    class IconButton* _close;
};
