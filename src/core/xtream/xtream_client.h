#pragma once

#include "core/xtream/catalogue_parser.h"
#include "core/xtream/models.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace xtream_detail {
class ListStream;
}

// Why a sign-in (or any request the client itself judges) failed.
enum class AuthError { invalidCredentials, expired, banned, unreachable };

// A failure the client recognised; lower-level failures (net::HttpError) pass through unchanged.
class XtreamException : public std::runtime_error {
public:
    XtreamException(AuthError kind, const QString& message)
        : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}
    AuthError kind() const { return _kind; }
    const QString& message() const { return _message; }

private:
    AuthError _kind;
    QString _message;
};

struct AuthInfo {
    QString status;
    QString expDate;
    bool isTrial = false;
    QString activeCons;
    QString maxConnections;
};

struct Episode {
    QString title;
    QString url;
    QString season;
    QString episodeNum;
};

struct EpgItem {
    QString title;
    qint64 start = 0;
    qint64 end = 0;
    QString subTitle;
    QString description;
    // What a playlist's catch-up address may need to name the programme by (from a stored guide).
    QString catchupId = {};
};

// One provider account behind the Xtream Codes player API. One HTTP client per instance,
// shared by concurrent requests; everything runs on the event loop except list parsing.
// The object must outlive the tasks it started; close() makes them fail fast.
class XtreamClient {
public:
    static constexpr int defaultRequestTimeoutMs = 45000;
    static constexpr int defaultListTimeoutMs = 180000;

    using SectionCallback = std::function<void(Kind kind, const EntryList& entries, bool ok, bool changed)>;
    using DigestCallback = std::function<void(Kind kind, const QString& digest)>;
    using PriorDigest = std::function<std::optional<QString>(Kind kind)>;
    using Parser = std::function<EntryList(const ParsePayload&)>;

    XtreamClient(const QString& base, const QString& username, const QString& password,
                 int requestTimeoutMs = defaultRequestTimeoutMs, int listTimeoutMs = defaultListTimeoutMs);
    ~XtreamClient();
    XtreamClient(const XtreamClient&) = delete;
    XtreamClient& operator=(const XtreamClient&) = delete;

    const QString& base() const { return _base; }
    const QString& username() const { return _username; }
    const QString& password() const { return _password; }

    QCoro::Task<AuthInfo> authInfo();
    // Aborts requests in flight; later requests fail at once.
    void close();

    QCoro::Task<Library> loadProgressive(SectionCallback onSection, DigestCallback onDigest,
                                         PriorDigest priorDigest = {});
    QCoro::Task<EntryList> loadSection(Kind kind);

    QCoro::Task<QMap<QString, QString>> seriesInfo(const QString& seriesId);
    QCoro::Task<QMap<QString, QString>> vodInfo(const QString& streamId);
    QCoro::Task<QList<Episode>> episodes(const QString& seriesId);
    QCoro::Task<QList<EpgItem>> shortEpg(const QString& streamId);

    // A whole answer body: UTF-8 bytes without BOM, its MD5 (hex) and its length in characters.
    struct Body {
        QByteArray utf8;
        QByteArray md5;
        qsizetype chars = 0;
        // The bytes are exactly those decoded while the body arrived, so a parse made on the way
        // stands for them.
        bool streamed = false;
    };

private:
    friend struct XtreamClientTestAccess;

    QUrl _api(const QString& action, const QList<QPair<QString, QString>>& extra = {}) const;
    QCoro::Task<QString> _getBody(const QUrl& address, int timeoutMs = -1);
    QCoro::Task<QJsonValue> _getJson(const QUrl& address);
    QCoro::Task<QHash<QString, QString>> _categoryMap(const QString& action);
    QCoro::Task<EntryList> _parseWithFallback(Parser parser, ParsePayload payload);

    static QString _flex(const QJsonValue& value);
    static QString _field(const QJsonObject& object, const QStringList& keys);
    static QString _maybeBase64(const QString& text);
    static qint64 _parseEpgTime(const QString& timestamp, const QString& date);

    struct CategoryResult {
        QHash<QString, QString> map;
        bool failed = false;
    };

    QCoro::Task<Body> _fetch(const QUrl& address, int timeoutMs, qint64 maxBytes,
                             std::shared_ptr<xtream_detail::ListStream> stream = {});
    QCoro::Task<QJsonValue> _getJsonBytes(const QUrl& address, QByteArray* raw);
    QCoro::Task<CategoryResult> _categories(const QString& action);
    // One section: categories, list body, digest; the parse is left to the caller.
    struct Download {
        ParsePayload payload;
        QString digest;
        bool categoriesFailed = false;
        // The parse made while the list arrived, when one could be started.
        std::shared_ptr<xtream_detail::ListStream> stream;
    };
    QCoro::Task<Download> _download(Kind kind);
    QCoro::Task<EntryList> _parseDownload(Kind kind, Download download);

    QString _base;
    QString _username;
    QString _password;
    int _requestTimeoutMs;
    int _listTimeoutMs;
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> _nam;
};
