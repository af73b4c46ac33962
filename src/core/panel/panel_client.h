#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

// This PC as the management panel registered it.
struct PanelDevice {
    QString deviceId;
    QString mac;
    QString host; // the provider's service address for this PC
    bool blocked = false;
    QString supportUrl;
};

struct PanelVersion {
    QString latestVersion;
    QString updateUrl;
    QString notes;
};

// A refusal by the panel: "panel error", the panel's own "error" text, or "panel " + status.
class PanelError : public std::runtime_error {
public:
    explicit PanelError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The program's only way to the management panel. Calls may overlap on the one HTTP client; each
// raises on failure except reportError, which only logs.
class PanelClient {
public:
    static constexpr int kTimeoutMs = 20000;
    static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;

    // An empty base means the configured panel address.
    explicit PanelClient(const QString& baseUrl = QString(), int timeoutMs = kTimeoutMs);
    ~PanelClient();
    PanelClient(const PanelClient&) = delete;
    PanelClient& operator=(const PanelClient&) = delete;

    QCoro::Task<PanelDevice> registerDevice();
    // The panel's answer; the caller reads its "host".
    QCoro::Task<QJsonObject> addPlaylist(QString name, QString password, QString username);
    QCoro::Task<QList<QJsonObject>> listPlaylists();
    // The password is sent only when given.
    QCoro::Task<void> updatePlaylist(qint64 id, QString name, std::optional<QString> password,
                                     QString username);
    QCoro::Task<void> removePlaylist(qint64 id);
    QCoro::Task<PanelVersion> checkVersion();
    // Levels in use: "fatal" and "warn". Never raises.
    QCoro::Task<void> reportError(QString level, QString message,
                                  std::optional<QString> detail = std::nullopt);

    QString baseUrl() const { return _base; }

    // Makes a text unfit to leave the machine fit for a log line or a report: stream accounts and
    // address queries are removed and every remembered playlist password is masked.
    static QString scrubSecrets(const QString& text);
    // Passwords seen by any client are remembered for the run; others (sealed passwords) may add theirs.
    static void rememberSecret(const QString& secret);
    static void forgetSecrets();

private:
    QCoro::Task<QJsonObject> _get(QString path, QList<QPair<QString, QString>> query);
    QCoro::Task<QJsonObject> _post(QString path, QByteArray body);
    QCoro::Task<QJsonObject> _send(QByteArray method, QString path, QString url, QByteArray body);

    QString _base;
    int _timeoutMs;
    std::unique_ptr<QNetworkAccessManager> _nam;
};

// The crash reporter start-up installs: one "fatal" report through a fresh client; never raises.
QCoro::Task<void> reportFatal(QString message, QString detail);
