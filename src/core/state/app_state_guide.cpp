// Programme guides: sources from the playlist, daily imports, matching channels, shifts.
#include "core/state/app_state.h"

#include "core/platform/crash.h"
#include "core/platform/log.h"
#include "core/net/http.h"
#include "core/rules/playlists_rules.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "core/xmltv/guide_fetch.h"
#include "core/xmltv/guide_match.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cmath>
#include <stdexcept>

namespace {

// Counted in seconds, the unit of all programme times here. It sets how long a source rests
// between automatic reads as well as how far back programmes are kept.
constexpr qint64 kDay = 86400;
// Catch-up reaches a week back; older programmes are dropped at each refresh.
constexpr qint64 kKeepBehind = 7 * kDay;

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Joined to the client's base address both when the source is stored and when it is recognised
// again for fetching. Both places must build the same text, because they are compared as strings.
const QString kAccountGuidePath = QStringLiteral("/xmltv.php");
// Smallest gap, in milliseconds, between two progress signals of one download, so that a fast
// transfer does not flood the interface.
constexpr qint64 kProgressEveryMs = 400;

// Turns a stored programme into the item type that the provider's short guide also returns, so
// callers of channelProgramme get one type whichever source answered.
EpgItem itemOf(const GuideProgramme& p) {
    EpgItem item;
    item.title = p.title;
    item.start = p.start;
    item.end = p.stop;
    item.subTitle = p.subTitle;
    item.description = p.description;
    item.catchupId = p.catchupId;
    return item;
}

} // namespace

// An empty list and no list mean different things. A playlist that names no guide gives an empty
// list, which is still synchronised with the store, while nullopt makes _refreshGuides read the
// stored sources without changing them.
std::optional<QStringList> AppState::_guideUrls() const {
    if (_m3uMode)
        return _guideHints.guideUrls;
    if (!_client)
        return std::nullopt; // a profile shown from the cache: its stored sources stand
    // The account's full guide. Stored without the credentials; they are added when it is fetched.
    return QStringList{_client->base() + kAccountGuidePath};
}

// Credentials are added only for the account's own guide. A source the viewer added is fetched as
// it stands, even if its address is identical, and so is every source in M3U mode or without a
// client. User name and password are encoded separately, so a character such as & inside one
// cannot split the query.
QUrl AppState::_guideFetchAddress(const GuideSource& source) const {
    if (!_m3uMode && _client && !source.added && source.url == _client->base() + kAccountGuidePath)
        return QUrl(source.url + QStringLiteral("?username=") +
                    QString::fromLatin1(net::encodeQueryValue(_client->username())) + QStringLiteral("&password=") +
                    QString::fromLatin1(net::encodeQueryValue(_client->password())));
    return QUrl(source.url);
}

// Builds a new matcher from the stored channels and notes which profile it belongs to. guideKey
// refuses a matcher whose profile is not the current one, so the two members have to change
// together, with no co_await between them.
QCoro::Task<void> AppState::_reloadGuideChannels(qint64 profileId) {
    // Copied before the first co_await because the object may be destroyed while the coroutine is
    // suspended. The copy lives in the coroutine's frame, so it can still be read then, whereas a
    // member could not. The other coroutines here follow the same pattern.
    const std::shared_ptr<bool> alive = _alive;
    const QList<GuideChannel> channels = co_await _store->guideChannels(profileId);
    if (!*alive || profileId != _profileId)
        co_return;
    _guideMatcher = std::make_shared<const GuideMatcher>(channels);
    _guideProfile = profileId;
}

// Lets one refresh run at a time: a call made during another returns at once, forced or not. The
// work sits in _refreshGuides, which catches what it throws, so the lines that clear the flag and
// the progress are reached after a failure too.
QCoro::Task<void> AppState::refreshGuides(bool force) {
    if (_guideRefreshing || _profileId <= 0)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    _guideRefreshing = true;
    emit guideChanged();
    // However the work ends (done, moved on, failed), the next refresh may start.
    co_await _refreshGuides(force);
    if (!*alive)
        co_return;
    _guideProgress.reset();
    _guideRefreshing = false;
    emit guideChanged();
}

// Brings the source list up to date, publishes what is already stored, then downloads the due
// sources one after another. The outer catch ends the whole walk, while the inner one gives up a
// single source and lets the next one run.
QCoro::Task<void> AppState::_refreshGuides(bool force) {
    const std::shared_ptr<bool> alive = _alive;
    const quint64 session = _session;
    const qint64 profileId = _profileId;
    // The alive flag must be tested first: the short circuit keeps _session and _profileId from
    // being read after the object is gone. It is asked again after each co_await that is followed
    // by use of members.
    const auto movedOn = [&]() { return !*alive || session != _session || profileId != _profileId; };
    try {
        const std::optional<QStringList> urls = _guideUrls();
        // Awaited into a local: this object may be gone when the store answers. (Not one conditional
        // expression either: two co_awaits in one are miscompiled by GCC 12.)
        QList<GuideSource> sources;
        if (urls)
            sources = co_await _store->syncGuideSources(profileId, *urls);
        else
            sources = co_await _store->guideSources(profileId);
        if (movedOn())
            co_return;
        _guideSources = sources;
        co_await _reloadGuideChannels(profileId);
        if (movedOn())
            co_return;
        // Announced before any download, so the interface can use the programmes of earlier
        // refreshes while new ones are still arriving.
        emit guideChanged();
        // Walked over a copy: the list may be replaced while a source downloads.
        const QList<GuideSource> walked = _guideSources;
        for (const GuideSource& source : walked) {
            // Taken once per source and used for the age test, the cut-off and the time handed to
            // the store, so a long download does not shift these against each other.
            const qint64 now = nowSeconds();
            // The later of the last success and the last attempt counts, so a failing source is
            // not asked again at every start. Refreshed 30 hours ago but tried 2 hours ago gives
            // an age of 7200 seconds, below 86400, and the source is skipped. Forcing overrides
            // the age, not a switched-off source.
            if (!source.enabled || (!force && now - std::max(source.refreshedAt, source.triedAt) < kDay))
                continue;
            xmltv::FetchOptions options;
            options.url = _guideFetchAddress(source);
            options.language = _settings->lang();
            options.spillDirectory = guideSpillDirectory;
            options.keepAfter = now - kKeepBehind;
            options.timeoutMs = guideTimeoutMs;
            // Held by shared pointer because the callback may be copied and its captures are
            // constant: all copies then restart the same timer. It begins invalid, which lets the
            // very first report through.
            auto shown = std::make_shared<QElapsedTimer>();
            // May be called while the coroutine is suspended, so it tests the alive flag before it
            // touches a member. The id is captured by value and does not depend on the loop
            // variable.
            options.onProgress = [this, alive, id = source.id, shown](qint64 received, qint64 total) {
                if (!*alive || (shown->isValid() && shown->elapsed() < kProgressEveryMs))
                    return;
                shown->start();
                _guideProgress = GuideProgress{id, received, total};
                emit guideProgressChanged();
            };
            GuideSource after;
            QString why;
            // A co_await is not allowed inside a catch handler. The handler therefore only keeps
            // the message, and the failure is recorded in the store after the block.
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
                if (why.isEmpty())
                    why = QStringLiteral("the guide could not be read");
            }
            if (movedOn())
                co_return;
            _guideProgress.reset();
            if (!why.isEmpty()) {
                Log::write(QStringLiteral("guide refresh failed: ") + why);
                after = co_await _store->recordGuideFailure(source.id, why, now);
            }
            if (movedOn())
                co_return;
            // The list may have been replaced meanwhile (a source added or switched): found by id.
            for (GuideSource& s : _guideSources)
                if (s.id == after.id)
                    s = after;
            // The import may have changed the stored channels, so the matcher is rebuilt before
            // guideChanged makes listeners ask for keys again.
            co_await _reloadGuideChannels(profileId);
            if (movedOn())
                co_return;
            emit guideChanged();
        }
    } catch (...) {
        Log::write(QStringLiteral("guide refresh: ") + crash::describe(std::current_exception()));
    }
}

// Finds the guide channel for a playlist entry and works out its time shift at each call. Because
// nothing is cached, a changed offset takes effect at the next lookup without a new import. No
// result means that no matcher fits the current profile or that no guide channel matched.
std::optional<GuideKey> AppState::guideKey(const Entry& channel) const {
    if (!_guideMatcher || _guideProfile != _profileId)
        return std::nullopt;
    // Playlist hints count only in M3U mode. Otherwise the iterator is set to the end, so hints
    // left from an earlier playlist are not applied to an account's channels.
    const auto hint = _m3uMode ? _guideHints.channels.constFind(channel.uid()) : _guideHints.channels.cend();
    const bool hinted = hint != _guideHints.channels.cend();
    std::optional<GuideKey> key = _guideMatcher->match(channel.tvgId(), hinted ? hint->tvgName : QString(), channel.name());
    if (!key)
        return std::nullopt;
    std::optional<double> sourceOffset;
    for (const GuideSource& s : _guideSources)
        if (s.id == key->sourceId)
            sourceOffset = s.offsetHours;
    // Gathers the candidates: the viewer's setting for this channel, the playlist's hint for the
    // entry, the playlist's own shift, the source's offset and the general setting. Which of them
    // applies is decided in guideShiftHours.
    const double hours = guideShiftHours(_settings->guideChannelOffset(key->sourceId, key->channelId),
                                         hinted ? hint->shiftHours : std::nullopt,
                                         _m3uMode ? _guideHints.shiftHours : std::nullopt, sourceOffset,
                                         _settings->guideOffsetHours());
    // Offsets may be fractions of an hour: 5.5 becomes 19800 seconds and -0.5 becomes -1800.
    // Rounding avoids losing a second when the product falls just below a whole number.
    key->shiftSeconds = std::llround(hours * 3600);
    return key;
}

// An unmatched channel contributes an empty key instead of being left out, so key number i always
// belongs to channel number i. The list is taken by value because a reference could dangle once
// the coroutine is suspended.
QCoro::Task<QList<NowNext>> AppState::guideNowNext(EntryList channels, qint64 now) {
    QList<GuideKey> keys;
    keys.reserve(channels.size());
    for (const Entry& e : std::as_const(channels))
        keys.append(guideKey(e).value_or(GuideKey{}));
    co_return co_await _store->nowNext(_profileId, std::move(keys), now);
}

// Reads stored programmes only. Unlike channelProgramme it does not turn to the provider's short
// guide, and an error from the store reaches the caller.
QCoro::Task<QList<GuideProgramme>> AppState::guideProgrammes(Entry channel, qint64 from, qint64 to) {
    const std::optional<GuideKey> key = guideKey(channel);
    if (!key)
        co_return {};
    co_return co_await _store->guideProgrammes(_profileId, *key, from, to);
}

// Keeps positions as guideNowNext does, with an empty key for each unmatched channel. Every row
// the store returns yields one row of items, and a row without programmes stays as an empty list.
QCoro::Task<QList<QList<EpgItem>>> AppState::guideWindow(EntryList channels, qint64 from, qint64 to) {
    QList<GuideKey> keys;
    keys.reserve(channels.size());
    for (const Entry& e : std::as_const(channels))
        keys.append(guideKey(e).value_or(GuideKey{}));
    const QList<QList<GuideProgramme>> stored = co_await _store->guideWindow(_profileId, std::move(keys), from, to);
    QList<QList<EpgItem>> out;
    out.reserve(stored.size());
    for (const QList<GuideProgramme>& row : stored) {
        QList<EpgItem> items;
        items.reserve(row.size());
        for (const GuideProgramme& p : row)
            items.append(itemOf(p));
        out.append(std::move(items));
    }
    co_return out;
}

// Saves first, then patches the copy in memory, so a failed write leaves the shown offset
// unchanged. No download follows: guideKey applies the offset on lookup and stored times are not
// rewritten. Passing nullopt removes the source's own offset.
QCoro::Task<void> AppState::setGuideSourceOffset(qint64 sourceId, std::optional<double> hours) {
    const std::shared_ptr<bool> alive = _alive;
    co_await _store->setGuideSourceOffset(sourceId, hours);
    if (!*alive)
        co_return;
    for (GuideSource& s : _guideSources)
        if (s.id == sourceId)
            s.offsetHours = hours;
    emit guideChanged();
}

// Prefers the imported guide and falls back to the provider in three cases: no matching channel,
// no stored programmes in the range, or a store that could not be read.
QCoro::Task<QList<EpgItem>> AppState::channelProgramme(Entry channel, qint64 from, qint64 to) {
    const std::shared_ptr<bool> alive = _alive;
    if (const std::optional<GuideKey> key = guideKey(channel)) {
        QList<GuideProgramme> stored;
        try {
            stored = co_await _store->guideProgrammes(_profileId, *key, from, to);
        } catch (const std::exception& e) {
            Log::write(QStringLiteral("stored guide unreadable: ") + QString::fromUtf8(e.what()));
        }
        // Needed after a failed read as well, since the fallback below uses the object again.
        if (!*alive)
            co_return {};
        if (!stored.isEmpty()) {
            QList<EpgItem> items;
            items.reserve(stored.size());
            for (const GuideProgramme& p : std::as_const(stored))
                items.append(itemOf(p));
            co_return items;
        }
    }
    // No stored programmes for this channel: the provider's short guide, where there is one.
    const ProviderSession session = provider();
    if (!session.active() || channel.streamId().isEmpty())
        co_return {};
    co_return co_await session.shortEpg(channel.streamId());
}

// The address is checked before the profile, so an unsuitable one raises an error even when no
// profile is open. As this is a coroutine, the caller receives the exception on awaiting it.
QCoro::Task<void> AppState::addGuideSource(QString address) {
    // Only web addresses: another scheme would read local files or worse.
    if (!isPlaylistAddress(address))
        throw std::invalid_argument("not a web address");
    const QUrl url(address.trimmed());
    if (_profileId <= 0)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    const qint64 profileId = _profileId;
    const GuideSource added = co_await _store->addGuideSource(profileId, url.toString());
    if (!*alive)
        co_return;
    Log::write(QStringLiteral("guide source added: ") + xmltv::displayAddress(QUrl(added.url)));
    const bool current = co_await _rereadGuideSources(profileId);
    if (current)
        co_await refreshGuides(false);
}

// Replaces the source list and the matcher from the store. The result is true only if the object
// still exists and the profile is still current, so callers may go on using members after true and
// must stop after false.
QCoro::Task<bool> AppState::_rereadGuideSources(qint64 profileId) {
    const std::shared_ptr<bool> alive = _alive;
    if (profileId != _profileId)
        co_return false;
    const QList<GuideSource> sources = co_await _store->guideSources(profileId);
    if (!*alive || profileId != _profileId)
        co_return false;
    _guideSources = sources;
    co_await _reloadGuideChannels(profileId);
    if (!*alive || profileId != _profileId)
        co_return false;
    emit guideChanged();
    co_return true;
}

// Rereads everything instead of dropping one list entry, because the matcher must also forget the
// removed source's channels. The profile is noted before the wait, so a switch in the meantime
// turns the reread into a no-op.
QCoro::Task<void> AppState::removeGuideSource(qint64 sourceId) {
    const std::shared_ptr<bool> alive = _alive;
    const qint64 profileId = _profileId;
    co_await _store->removeGuideSource(sourceId);
    if (*alive)
        co_await _rereadGuideSources(profileId);
}

QCoro::Task<void> AppState::setGuideSourceEnabled(qint64 sourceId, bool enabled) {
    const std::shared_ptr<bool> alive = _alive;
    const qint64 profileId = _profileId;
    co_await _store->setGuideSourceEnabled(sourceId, enabled);
    if (!*alive)
        co_return;
    const bool current = co_await _rereadGuideSources(profileId);
    // A source switched on that has never been read is read now.
    if (current && enabled)
        co_await refreshGuides(false);
}

// Returns the viewer's own setting, not the shift in effect. It is kept per source and guide
// channel, so two playlist entries matched to the same guide channel share it.
std::optional<double> AppState::guideChannelOffset(const Entry& channel) const {
    const std::optional<GuideKey> key = guideKey(channel);
    return key ? _settings->guideChannelOffset(key->sourceId, key->channelId) : std::nullopt;
}

// A channel without a match has no key to store the value under, so nothing is saved and no signal
// is sent.
void AppState::setGuideChannelOffset(const Entry& channel, std::optional<double> hours) {
    const std::optional<GuideKey> key = guideKey(channel);
    if (!key)
        return;
    _settings->setGuideChannelOffset(key->sourceId, key->channelId, hours);
    emit guideChanged();
}

// The signal alone is enough to move the shown times, as guideKey reads this setting afresh for
// every lookup.
void AppState::setGuideOffsetHours(double hours) {
    _settings->setGuideOffsetHours(hours);
    emit guideChanged();
}
