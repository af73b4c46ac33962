// Programme guides: sources from the playlist, daily imports, matching channels, shifts.
#include "core/app_state.h"

#include "core/crash.h"
#include "core/log.h"
#include "core/net/http.h"
#include "core/settings.h"
#include "core/store/store.h"
#include "core/xmltv/guide_fetch.h"
#include "core/xmltv/guide_match.h"

#include <QDateTime>

#include <cmath>

namespace {

// In seconds. It is also the shortest time between two unforced tries of the same source.
constexpr qint64 kDay = 86400;
// Catch-up reaches a week back; older programmes are dropped at each refresh.
constexpr qint64 kKeepBehind = 7 * kDay;

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace

// Playlist mode takes the addresses from the playlist's hints; otherwise a single one is built
// from the client. That one contains the password, so log its displayAddress() form, as
// refreshGuides() does.
QStringList AppState::_guideUrls() const {
    if (_m3uMode)
        return _guideHints.guideUrls;
    if (!_client)
        return {};
    // The account's full guide, with the same credentials as the player API.
    return {_client->base() + QStringLiteral("/xmltv.php?username=") +
            QString::fromLatin1(net::encodeQueryValue(_client->username())) + QStringLiteral("&password=") +
            QString::fromLatin1(net::encodeQueryValue(_client->password()))};
}

QCoro::Task<void> AppState::_reloadGuideChannels(qint64 profileId) {
    // The coroutine keeps its own share of the flag, so the test after the await can read it
    // without touching this object, which may be gone by then.
    const std::shared_ptr<bool> alive = _alive;
    const QList<GuideChannel> channels = co_await _store->guideChannels(profileId);
    if (!*alive || profileId != _profileId)
        co_return;
    // Matcher and profile id change together with no suspension in between; guideKey() compares
    // the id to refuse a matcher built for another profile.
    _guideMatcher = std::make_shared<const GuideMatcher>(channels);
    _guideProfile = profileId;
}

QCoro::Task<void> AppState::refreshGuides(bool force) {
    // A call made during a running refresh returns at once and is not queued, even with force set.
    if (_guideRefreshing || _profileId <= 0)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    const quint64 session = _session;
    const qint64 profileId = _profileId;
    // The alive flag is tested first, so that short-circuiting keeps _session and _profileId from
    // being read on a destroyed object.
    const auto movedOn = [&]() { return !*alive || session != _session || profileId != _profileId; };
    _guideRefreshing = true;
    emit guideChanged();
    try {
        _guideSources = co_await _store->syncGuideSources(profileId, _guideUrls());
        if (movedOn())
            co_return;
        co_await _reloadGuideChannels(profileId);
        if (movedOn())
            co_return;
        emit guideChanged();
        for (qsizetype i = 0; i < _guideSources.size(); ++i) {
            // A copy, because the body suspends several times and a reference into the list could
            // dangle if the list were replaced meanwhile.
            const GuideSource source = _guideSources[i];
            const qint64 now = nowSeconds();
            // The later of the two times counts: a source refreshed 30 hours ago but tried 2 hours
            // ago is skipped unless forced, so a failing address is not fetched at every call.
            if (!force && now - std::max(source.refreshedAt, source.triedAt) < kDay)
                continue;
            xmltv::FetchOptions options;
            options.url = QUrl(source.url);
            options.language = _settings->lang();
            options.spillDirectory = guideSpillDirectory;
            // The same instant sets this limit and the one given to saveGuide(), so they agree
            // however long the download takes.
            options.keepAfter = now - kKeepBehind;
            options.timeoutMs = guideTimeoutMs;
            GuideSource after;
            QString why;
            try {
                std::shared_ptr<xmltv::ParsedGuide> guide = co_await xmltv::fetchGuide(options);
                if (movedOn())
                    co_return;
                after = co_await _store->saveGuide(source.id, guide, now, now - kKeepBehind);
                Log::write(QStringLiteral("guide %1: %2 programmes, %3 skipped, %4 channels (%5, %6)")
                               .arg(xmltv::displayAddress(options.url))
                               .arg(guide->programmes->count())
                               .arg(guide->counts.skipped())
                               .arg(guide->channels.size())
                               .arg(QString::fromStdString(guide->format), QString::fromStdString(guide->encoding)));
            } catch (const std::exception& e) {
                // One line for the viewer; the stored programmes stay as they were.
                why = Log::scrub(QString::fromUtf8(e.what()).simplified());
                // An exception without text still needs a reason here, since an empty why means
                // success below.
                if (why.isEmpty())
                    why = QStringLiteral("the guide could not be read");
            }
            if (movedOn())
                co_return;
            // co_await is not allowed inside a catch handler, so the handler only fills why and
            // the failure is stored here.
            if (!why.isEmpty()) {
                Log::write(QStringLiteral("guide refresh failed: ") + why);
                after = co_await _store->recordGuideFailure(source.id, why, now);
            }
            if (movedOn())
                co_return;
            // Both outcomes have filled after with the store's answer. Reloading and announcing
            // per source lets a finished guide be used while later ones are still being fetched.
            _guideSources[i] = after;
            co_await _reloadGuideChannels(profileId);
            if (movedOn())
                co_return;
            emit guideChanged();
        }
    } catch (...) {
        // Failures outside the fetch-and-save step, such as in syncing sources, end the whole
        // refresh. They are logged and not passed on, so the busy flag is still cleared below.
        Log::write(QStringLiteral("guide refresh: ") + crash::describe(std::current_exception()));
    }
    if (!*alive)
        co_return;
    _guideRefreshing = false;
    emit guideChanged();
}

std::optional<GuideKey> AppState::guideKey(const Entry& channel) const {
    if (!_guideMatcher || _guideProfile != _profileId)
        return std::nullopt;
    // The end iterator stands for "no hint", so outside playlist mode the channel counts as
    // unhinted without a lookup.
    const auto hint = _m3uMode ? _guideHints.channels.constFind(channel.uid()) : _guideHints.channels.cend();
    const bool hinted = hint != _guideHints.channels.cend();
    std::optional<GuideKey> key = _guideMatcher->match(channel.tvgId(), hinted ? hint->tvgName : QString(), channel.name());
    if (!key)
        return std::nullopt;
    std::optional<double> sourceOffset;
    for (const GuideSource& s : _guideSources)
        if (s.id == key->sourceId)
            sourceOffset = s.offsetHours;
    const double hours = guideShiftHours(hinted ? hint->shiftHours : std::nullopt,
                                         _m3uMode ? _guideHints.shiftHours : std::nullopt, sourceOffset,
                                         _settings->guideOffsetHours());
    // Rounded to whole seconds: 5.5 hours gives 19800, −1.25 hours gives −4500.
    key->shiftSeconds = std::llround(hours * 3600);
    return key;
}

QCoro::Task<QList<NowNext>> AppState::guideNowNext(EntryList channels, qint64 now) {
    QList<GuideKey> keys;
    keys.reserve(channels.size());
    // A channel without a guide gets an empty key instead of being left out, so keys and channels
    // keep matching positions.
    for (const Entry& e : std::as_const(channels))
        keys.append(guideKey(e).value_or(GuideKey{}));
    co_return co_await _store->nowNext(_profileId, std::move(keys), now);
}

QCoro::Task<QList<GuideProgramme>> AppState::guideProgrammes(Entry channel, qint64 from, qint64 to) {
    const std::optional<GuideKey> key = guideKey(channel);
    if (!key)
        co_return {};
    co_return co_await _store->guideProgrammes(_profileId, *key, from, to);
}

QCoro::Task<void> AppState::setGuideSourceOffset(qint64 sourceId, std::optional<double> hours) {
    const std::shared_ptr<bool> alive = _alive;
    co_await _store->setGuideSourceOffset(sourceId, hours);
    if (!*alive)
        co_return;
    // The loaded list is changed along with the store, so guideKey() uses the new offset without a
    // reload. An empty value removes the source's own offset.
    for (GuideSource& s : _guideSources)
        if (s.id == sourceId)
            s.offsetHours = hours;
    emit guideChanged();
}
