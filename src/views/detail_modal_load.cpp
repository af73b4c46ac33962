// The detail sheet's waits: provider info, the film database, the header art and the trailer.
#include "views/detail_modal.h"

#include "core/i18n/strings.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/log.h"
#include "core/net/http.h"
#include "core/tmdb/tmdb_client.h"
#include "views/film_dialogs.h"
#include "widgets/navigator.h"

#include <QImage>
#include <QTimer>

namespace {

constexpr int kArtTimeoutMs = 20000;
constexpr qint64 kArtMaxBytes = 16 * 1024 * 1024;

} // namespace

// The provider is asked first, its answer is stored and drawn, and then _enrich adds to it. A
// provider error is logged and leaves an empty map, so the database search by name still gets its
// turn.
QCoro::Task<void> DetailModal::_load() {
    QPointer<DetailModal> self(this);
    QMap<QString, QString> info;
    // The session is a local of the coroutine, so it lives through the waits below; without an app
    // state an empty one stands in.
    if (const ProviderSession provider = _state ? _state->provider() : ProviderSession(); provider.active()) {
        try {
            if (_isSeries() && !_entry.seriesId().isEmpty()) {
                QCoro::Task<QMap<QString, QString>> asking = provider.seriesInfo(_entry.seriesId());
                info = co_await std::move(asking);
            } else if (!_entry.streamId().isEmpty()) {
                QCoro::Task<QMap<QString, QString>> asking = provider.vodInfo(_entry.streamId());
                info = co_await std::move(asking);
            }
        } catch (...) {
            Log::write(QStringLiteral("title info unavailable: ") + crash::describe(std::current_exception()));
            info.clear();
        }
    }
    // The sheet may have been closed and deleted during the wait; no member may be touched before
    // this check.
    if (!self)
        co_return;
    _info = info;
    _loading = false;
    _render();
    co_await _enrich(info);
}

QCoro::Task<void> DetailModal::_enrich(QMap<QString, QString> info) {
    QPointer<DetailModal> self(this);
    std::optional<qint64> id = discovery::tmdbIdOf(info.value(QStringLiteral("tmdb_id")));
    if (!id) {
        // Only a leading four-digit year narrows the search; anything else would only miss.
        id = co_await _tmdb->searchId(discovery::cleanTitle(_entry.name()), _isSeries(),
                                      discovery::leadingYear(info.value(QStringLiteral("year"))));
        if (!self)
            co_return;
    }
    if (!id) {
        _enrichFinished = true;
        co_return;
    }
    _tmdbId = id;
    // _tmdbId is set before the slower requests below, so _watchTrailer can already ask for videos
    // while they run.
    _render();

    const bool series = _isSeries();
    // A QCoro task starts when its function is called, so all four requests are under way before
    // the first wait. Awaiting each call directly would start them one after another.
    QCoro::Task<std::optional<TmdbDetails>> detailsAsked = _tmdb->details(*id, series);
    QCoro::Task<TmdbCredits> creditsAsked = _tmdb->credits(*id, series);
    QCoro::Task<QList<TmdbCredit>> recommendationsAsked = _tmdb->recommendations(*id, series);
    QCoro::Task<QString> certificationAsked = _tmdb->certification(*id, series);
    const std::optional<TmdbDetails> details = co_await std::move(detailsAsked);
    const TmdbCredits credits = co_await std::move(creditsAsked);
    QList<TmdbCredit> recommendations = co_await std::move(recommendationsAsked);
    const QString certification = co_await std::move(certificationAsked);
    // One check covers the four waits, since only locals were written between them.
    if (!self)
        co_return;
    // Similar titles are asked for only when there are no recommendations, which costs one more
    // wait and so one more check.
    if (recommendations.isEmpty()) {
        recommendations = co_await _tmdb->similar(*id, series);
        if (!self)
            co_return;
    }
    _details = details;
    _cast = credits.cast;
    _director = credits.director;
    _recommendations = recommendations;
    _certification = certification;
    _enrichFinished = true;
    _render();
}

// The busy flag is drawn before the wait and cleared after it. Without a _tmdbId no videos are
// asked for, and chooseTrailer decides on the provider's key with an empty list.
QCoro::Task<void> DetailModal::_watchTrailer() {
    QPointer<DetailModal> self(this);
    _trailerBusy = true;
    _render();
    const QString providerKey = _info.value(QStringLiteral("trailer"));
    QList<TmdbVideo> videos;
    if (_tmdbId)
        videos = co_await _tmdb->videos(*_tmdbId, _isSeries());
    if (!self)
        co_return;
    _trailerBusy = false;
    _render();
    const discovery::TrailerChoice choice = discovery::chooseTrailer(providerKey, videos);
    switch (choice.action) {
    case discovery::TrailerChoice::Action::pick:
        runDetached(_navigator->showDialog(new VideoPickerDialog(videos)));
        break;
    case discovery::TrailerChoice::Action::open:
        if (!openTrailer(choice.key))
            _navigator->showSnack(Strings::of().t(QStringLiteral("detail.trailerFailed")));
        break;
    case discovery::TrailerChoice::Action::none:
        _navigator->showSnack(Strings::of().t(QStringLiteral("detail.noTrailer")));
        break;
    }
}

void DetailModal::_syncArt() {
    const QString address = artAddress();
    if (address == _artLoading)
        return;
    // A newer address overtakes the one still loading.
    _artLoading = address;
    // Also raised for an empty address, so a picture still on its way is dropped: with the old
    // wait at 4 and the counter now at 5, the check in _fetchArt ends it.
    const quint64 generation = ++_artGeneration;
    _header->setImage(QImage());
    if (!address.isEmpty())
        runDetached(_fetchArt(address, generation));
}

// An exception, a status other than 200 and bytes that are no picture all end as a null image, so
// they share one path to _artFailed.
QCoro::Task<void> DetailModal::_fetchArt(QString address, quint64 generation) {
    QPointer<DetailModal> self(this);
    // Held by this wait, so the manager outlives the sheet while a picture is on its way.
    const std::shared_ptr<QNetworkAccessManager> nam = _nam;
    QImage image;
    try {
        net::Request request;
        request.url = QUrl(address);
        request.timeoutMs = kArtTimeoutMs;
        request.maxBytes = kArtMaxBytes;
        const net::Response response = co_await net::send(*nam, std::move(request));
        if (response.status == 200)
            image = QImage::fromData(response.body);
    } catch (...) {
        image = QImage();
    }
    if (!self || generation != _artGeneration)
        co_return;
    if (image.isNull()) {
        _artFailed(generation);
        co_return;
    }
    _header->setImage(image);
}

void DetailModal::_artFailed(quint64 generation) {
    // After the current frame the next candidate is tried.
    QTimer::singleShot(0, this, [this, generation]() {
        // If the address changed since the failure, _artLoading names the new one, which would be
        // marked as failed without having been tried.
        if (generation != _artGeneration)
            return;
        _failedArt.insert(_artLoading);
        _render();
    });
}
