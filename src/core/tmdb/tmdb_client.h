#pragma once

#include "core/tmdb/tmdb_models.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Reads The Movie Database (API v3). Answers are shared by every instance through a memory cache and
// a 7-day disk cache. Every operation swallows its failures and gives its empty value; without an API
// key nothing is requested at all.
class TmdbClient {
public:
    static constexpr int kTimeoutMs = 20000;
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;
    static constexpr int kMemoryCacheLimit = 600;
    static constexpr qint64 kDiskFreshSeconds = 7 * 24 * 60 * 60;

    // Empty texts mean the configured API base and key.
    explicit TmdbClient(const QString& apiBase = QString(), const QString& apiKey = QString(),
                        int timeoutMs = kTimeoutMs);
    ~TmdbClient();
    TmdbClient(const TmdbClient&) = delete;
    TmdbClient& operator=(const TmdbClient&) = delete;

    QCoro::Task<QList<TmdbCredit>> trendingMovies();
    QCoro::Task<QList<TmdbCredit>> popularMovies();
    // "ARAB" asks for Arabic-language films; any other value is a country code.
    QCoro::Task<QList<TmdbCredit>> topByRegion(QString region);
    QCoro::Task<QList<TmdbCredit>> similar(qint64 id, bool isSeries);
    QCoro::Task<QList<TmdbCredit>> recommendations(qint64 id, bool isSeries);
    QCoro::Task<std::optional<TmdbDetails>> details(qint64 id, bool isSeries);
    QCoro::Task<TmdbCredits> credits(qint64 id, bool isSeries);
    // The US rating when there is one, else the first rating of any country, else "".
    QCoro::Task<QString> certification(qint64 id, bool isSeries);
    // YouTube videos only: trailers, then teasers, then the rest, each group in the provider's order.
    QCoro::Task<QList<TmdbVideo>> videos(qint64 id, bool isSeries = false);
    QCoro::Task<std::optional<QString>> movieTrailerKey(qint64 id);
    QCoro::Task<std::optional<TmdbPerson>> personDetails(qint64 id);
    // Most popular first.
    QCoro::Task<QList<TmdbCredit>> personMovies(qint64 id);
    QCoro::Task<QList<TmdbEpisode>> seasonEpisodes(qint64 tvId, int season);
    QCoro::Task<std::optional<qint64>> searchId(QString query, bool isSeries,
                                                std::optional<QString> year = std::nullopt);

    // Ends this instance's network use; later calls give empty values. Requests under way finish.
    void close();

    // Whether the service takes this client's key, asked afresh (never from a cache).
    enum class KeyCheck { accepted, rejected, unreachable };
    QCoro::Task<KeyCheck> checkKey();

    static QString image(const QString& path, const QString& size = QStringLiteral("w500"));
    static QString youtubeUrl(const QString& key);
    // Turns the disk cache on in supportDir/"tmdb_cache"; any failure leaves it off, silently.
    static void initDiskCache(const QString& supportDir);
    // Forgets every answer in memory and empties the disk cache (it stays on); failures are ignored.
    static QCoro::Task<void> clearCaches();

private:
    friend struct TmdbClientTestAccess;

    // The full address of a request path, key included (the cache key).
    QString _address(const QString& path) const;
    // The decoded answer; raises on any failure.
    QCoro::Task<QJsonValue> _get(const QString& path) const;
    QCoro::Task<QList<TmdbCredit>> _creditList(QString path) const;

    // Shared caches.
    static QHash<QString, QJsonValue>& _cache();
    static QList<QString>& _cacheOrder();
    static void _memPut(const QString& address, const QJsonValue& value);
    // The disk cache directory, "" when off.
    static QString& _diskDir();
    static QString _diskFile(const QString& address);
    // A fresh file's body, read off the interface thread; nothing when absent, stale or unreadable.
    static QCoro::Task<std::optional<QByteArray>> _diskRead(QString address);
    // Replaces the address's file in the background; failures are ignored.
    static void _diskWrite(const QString& address, const QByteArray& body);
    // Forgets every cached answer and turns the disk cache off (tests).
    static void _resetCaches();

    static QCoro::Task<QJsonValue> _fetch(std::shared_ptr<QNetworkAccessManager> nam, QString address,
                                          int timeoutMs);

    QString _base;
    QString _key;
    int _timeoutMs;
    // Shared with requests under way so closing or destroying the client never cuts one short.
    std::shared_ptr<QNetworkAccessManager> _nam;
};
