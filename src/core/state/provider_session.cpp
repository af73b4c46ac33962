/*
 * Ties each provider request to the session its handle was taken in. A handle holds the client, a
 * shared session counter and the number that counter has to show for the handle to count as
 * active. The four requests go through one coroutine template, which tests this before sending and
 * again after the answer. Once the counter has moved on, both late answers and failures reach the
 * caller as SessionEnded.
 */
#include "core/state/provider_session.h"

#include <utility>

namespace {

// Runs one request on a copy of the handle, so the request owns everything it touches even when
// the screen that asked is gone before the answer.
template <typename T, typename Request>
QCoro::Task<T> guarded(ProviderSession self, std::shared_ptr<XtreamClient> client, Request request) {
    if (!self.active())
        throw SessionEnded();
    try {
        // The client parameter lives in the coroutine frame, so this reference stays valid until
        // the request has ended.
        QCoro::Task<T> pending = request(*client);
        T result = co_await std::move(pending);
        // A good answer can still be late: a handle taken at session 4 drops its result once the
        // counter reads 5.
        if (!self.active())
            throw SessionEnded();
        co_return result;
    } catch (const SessionEnded&) {
        throw;
    } catch (...) {
        // Logout closes the client, which fails its requests; say why instead.
        if (!self.active())
            throw SessionEnded();
        throw;
    }
}

} // namespace

ProviderSession::ProviderSession(std::shared_ptr<XtreamClient> client, std::shared_ptr<const quint64> current,
                                 quint64 session)
    : _client(std::move(client)), _current(std::move(current)), _session(session) {}

// The counter is read afresh on each call, so one change to it ends all handles with another
// number. A default-built handle has no client and is inactive.
bool ProviderSession::active() const { return _client && _current && *_current == _session; }

QString ProviderSession::base() const { return _client ? _client->base() : QString(); }
QString ProviderSession::username() const { return _client ? _client->username() : QString(); }
QString ProviderSession::password() const { return _client ? _client->password() : QString(); }

QCoro::Task<QMap<QString, QString>> ProviderSession::seriesInfo(const QString& seriesId) const {
    // The handle and the id are both copied, so the task needs neither the caller's objects nor
    // this one.
    return guarded<QMap<QString, QString>>(*this, _client, [seriesId](XtreamClient& c) { return c.seriesInfo(seriesId); });
}

QCoro::Task<QMap<QString, QString>> ProviderSession::vodInfo(const QString& streamId) const {
    return guarded<QMap<QString, QString>>(*this, _client, [streamId](XtreamClient& c) { return c.vodInfo(streamId); });
}

QCoro::Task<QList<Episode>> ProviderSession::episodes(const QString& seriesId) const {
    return guarded<QList<Episode>>(*this, _client, [seriesId](XtreamClient& c) { return c.episodes(seriesId); });
}

QCoro::Task<QList<EpgItem>> ProviderSession::shortEpg(const QString& streamId) const {
    return guarded<QList<EpgItem>>(*this, _client, [streamId](XtreamClient& c) { return c.shortEpg(streamId); });
}
