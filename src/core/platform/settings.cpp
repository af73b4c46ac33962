/*
 * Reads and writes preferences in a QSettings store, giving each one a key, a type and a fallback
 * for when it is missing. Getters ask the store every time, and setters write through one helper.
 * Theme, language, interface scale and performance overlay are also copied into members, which
 * load() fills once. The setters for the first three compare against those copies to signal only
 * real changes. An object built without load() therefore starts with the defaults in its copies,
 * whatever the store holds.
 */
#include "core/platform/settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// pushRecentChannel cuts the list to this length, dropping the oldest entries.
constexpr int kMaxRecentChannels = 20;
constexpr qsizetype kPinSaltBytes = 16;

// These texts are the names in the saved preferences. Changing one makes the existing value read
// as missing, so users fall back to the default.
const QString kLastProfileId = QStringLiteral("lastProfileId");
const QString kCachedHost = QStringLiteral("cachedHost");
const QString kTheme = QStringLiteral("theme");
const QString kLang = QStringLiteral("lang");
const QString kUiScale = QStringLiteral("uiScale");
const QString kReduceMotion = QStringLiteral("reduceMotion");
const QString kPerfOverlay = QStringLiteral("perfOverlay");
const QString kDensity = QStringLiteral("density");
const QString kStartupSection = QStringLiteral("startupSection");
const QString kLastSection = QStringLiteral("lastSection");
const QString kAutoRefresh = QStringLiteral("autoRefresh");
const QString kCountry = QStringLiteral("country");
const QString kStreamFormat = QStringLiteral("streamFormat");
const QString kHwdec = QStringLiteral("hwdec");
const QString kHwVideoOutput = QStringLiteral("hwVideoOutput");
const QString kAudioLang = QStringLiteral("audioLang");
const QString kSubtitlesOn = QStringLiteral("subtitlesOn");
const QString kSubColor = QStringLiteral("subColor");
const QString kSubScale = QStringLiteral("subScale");
const QString kSubBackOpacity = QStringLiteral("subBackOpacity");
const QString kHiddenLive = QStringLiteral("hiddenLiveCategories");
const QString kHiddenVod = QStringLiteral("hiddenVodCategories");
const QString kLocked = QStringLiteral("lockedCategories");
const QString kParentalPin = QStringLiteral("parentalPin");
const QString kRecentChannels = QStringLiteral("recentChannels");
const QString kWindowBounds = QStringLiteral("windowBounds");
const QString kWindowMaximized = QStringLiteral("windowMaximized");
const QString kTmdbApiKey = QStringLiteral("tmdbApiKey");
const QString kGuideOffsetHours = QStringLiteral("guideOffsetHours");
const QString kGuideTimeline = QStringLiteral("guideTimeline");

// Profile 7 and kind "live" give "digest_7_live".
QString digestKey(qint64 profileId, const QString& kind) {
    return QStringLiteral("digest_%1_%2").arg(profileId).arg(kind);
}

// Tells an unhashed PIN from a hashed one: the hashed form contains a colon and is far longer than
// four digits, so it cannot match.
bool isLegacyPin(const QString& stored) {
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    return fourDigits.match(stored).hasMatch();
}

} // namespace

// Takes ownership of the store, which must not be null for the getters and setters to work.
Settings::Settings(std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent), _store(std::move(store)) {}

Settings::~Settings() {
    if (_store)
        _store->sync();
}

std::unique_ptr<Settings> Settings::load() {
    // The native store under the organisation and program names set at start-up.
    return load(std::make_unique<QSettings>(), QLocale::system());
}

std::unique_ptr<Settings> Settings::load(std::unique_ptr<QSettings> store, const QLocale& system) {
    auto settings = std::make_unique<Settings>(std::move(store));
    // The copies are assigned directly, not through the setters, so loading writes nothing back
    // for them and emits no signal.
    settings->_theme = settings->theme();
    settings->_perfOverlay = settings->perfOverlay();
    QString lang = settings->_store->value(kLang).toString();
    // An empty stored language counts as missing. The detected one is saved, so a later change of
    // the system language no longer alters the choice.
    if (lang.isEmpty()) {
        lang = detectLanguage(system);
        settings->_put(kLang, lang);
    }
    settings->_lang = lang;
    settings->_uiScale = settings->uiScale();
    return settings;
}

// Only the language counts, not the country: de_AT gives "de", while es_ES is not offered and
// gives "en".
QString Settings::detectLanguage(const QLocale& system) {
    // QLocale maps deprecated subtags ("iw", "in") to their current languages.
    const QString code = QLocale::languageToCode(system.language());
    static const QStringList offered{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                     QStringLiteral("ar")};
    return offered.contains(code) ? code : QStringLiteral("en");
}

// The fallback applies only when the key is absent; a stored empty string comes back as "".
QString Settings::_textOr(const QString& key, const QString& fallback) const {
    const QVariant v = _store->value(key);
    return v.isValid() ? v.toString() : fallback;
}

// A file-backed store may return text: "false", "0" and "" read as false, other text as true. The
// fallback covers only a missing key.
bool Settings::_boolOr(const QString& key, bool fallback) const {
    const QVariant v = _store->value(key);
    return v.isValid() ? v.toBool() : fallback;
}

// Unlike the text and bool helpers, this also falls back on a value that does not convert: "1.25"
// gives 1.25, "abc" gives the fallback.
double Settings::_doubleOr(const QString& key, double fallback) const {
    const QVariant v = _store->value(key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

// A missing key gives an empty list.
QStringList Settings::_list(const QString& key) const { return _store->value(key).toStringList(); }

// QSettings may hold the change in memory for a while; sync() forces it out.
void Settings::_put(const QString& key, const QVariant& value) { _store->setValue(key, value); }

// An id of 0 is returned as a real id; only a missing or non-numeric value gives nothing.
std::optional<qint64> Settings::lastProfileId() const {
    const QVariant v = _store->value(kLastProfileId);
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return id;
}

void Settings::setLastProfileId(std::optional<qint64> id) {
    if (id)
        _put(kLastProfileId, *id);
    else
        _store->remove(kLastProfileId);
}

std::optional<QString> Settings::cachedHost() const { return text(kCachedHost); }
void Settings::setCachedHost(const QString& host) { _put(kCachedHost, host); }

QString Settings::theme() const { return _textOr(kTheme, QStringLiteral("kestrova")); }
void Settings::setTheme(const QString& value) {
    _put(kTheme, value);
    // The store is written either way, but observers hear only of a real change. The copy is
    // updated before the signal, so a slot that calls themeNotifier() already sees the new value.
    if (_theme != value) {
        _theme = value;
        emit themeNotifierChanged(value);
    }
}

// load() stores a detected language, so "en" serves only a store that never went through it or
// lost the key.
QString Settings::lang() const { return _textOr(kLang, QStringLiteral("en")); }
void Settings::setLang(const QString& value) {
    _put(kLang, value);
    if (_lang != value) {
        _lang = value;
        emit langNotifierChanged(value);
    }
}

double Settings::uiScale() const { return _doubleOr(kUiScale, 1.0); }
void Settings::setUiScale(double value) {
    _put(kUiScale, value);
    // An exact comparison, so even a tiny difference is signalled. The scale is stored as given,
    // with no range check here.
    if (_uiScale != value) {
        _uiScale = value;
        emit uiScaleNotifierChanged(value);
    }
}

bool Settings::reduceMotion() const { return _boolOr(kReduceMotion, false); }
void Settings::setReduceMotion(bool value) { _put(kReduceMotion, value); }
bool Settings::perfOverlay() const { return _boolOr(kPerfOverlay, false); }

QString Settings::density() const { return _textOr(kDensity, QStringLiteral("comfortable")); }
void Settings::setDensity(const QString& value) { _put(kDensity, value); }
QString Settings::startupSection() const { return _textOr(kStartupSection, QStringLiteral("last")); }
void Settings::setStartupSection(const QString& value) { _put(kStartupSection, value); }
QString Settings::lastSection() const { return _textOr(kLastSection, QStringLiteral("home")); }
void Settings::setLastSection(const QString& section) { _put(kLastSection, section); }
QString Settings::autoRefresh() const { return _textOr(kAutoRefresh, QStringLiteral("daily")); }
void Settings::setAutoRefresh(const QString& value) { _put(kAutoRefresh, value); }
QString Settings::country() const { return _textOr(kCountry, QString()); }
void Settings::setCountry(const QString& value) { _put(kCountry, value); }
QString Settings::streamFormat() const { return _textOr(kStreamFormat, QStringLiteral("m3u8")); }
void Settings::setStreamFormat(const QString& value) { _put(kStreamFormat, value); }
QString Settings::hwdec() const { return _textOr(kHwdec, QStringLiteral("auto")); }
void Settings::setHwdec(const QString& value) { _put(kHwdec, value); }
bool Settings::hwVideoOutput() const { return _boolOr(kHwVideoOutput, true); }
void Settings::setHwVideoOutput(bool value) { _put(kHwVideoOutput, value); }
QString Settings::audioLang() const { return _textOr(kAudioLang, QStringLiteral("auto")); }
void Settings::setAudioLang(const QString& value) { _put(kAudioLang, value); }
bool Settings::subtitlesOn() const { return _boolOr(kSubtitlesOn, false); }
void Settings::setSubtitlesOn(bool value) { _put(kSubtitlesOn, value); }

quint32 Settings::subColor() const {
    const QVariant v = _store->value(kSubColor);
    bool ok = false;
    // Read as 64 bits because an opaque colour exceeds a signed int: 0xFFFFFFFF is 4294967295.
    // toInt would fail on it and the default, opaque white, would be returned instead.
    const qlonglong n = v.toLongLong(&ok);
    return v.isValid() && ok ? static_cast<quint32>(n) : 0xFFFFFFFFu;
}
void Settings::setSubColor(quint32 argb) { _put(kSubColor, static_cast<qlonglong>(argb)); }

double Settings::subScale() const { return _doubleOr(kSubScale, 1.0); }
void Settings::setSubScale(double value) { _put(kSubScale, value); }

// A missing or non-numeric value gives 0. The percentage is not clamped on reading or writing, so
// callers must keep it in range.
int Settings::subBackOpacity() const {
    const QVariant v = _store->value(kSubBackOpacity);
    bool ok = false;
    const int n = v.toInt(&ok);
    return v.isValid() && ok ? n : 0;
}
void Settings::setSubBackOpacity(int percent) { _put(kSubBackOpacity, percent); }

QStringList Settings::hiddenLiveCategories() const { return _list(kHiddenLive); }
void Settings::setHiddenLiveCategories(const QStringList& names) { _put(kHiddenLive, names); }
QStringList Settings::hiddenVodCategories() const { return _list(kHiddenVod); }
void Settings::setHiddenVodCategories(const QStringList& names) { _put(kHiddenVod, names); }
QStringList Settings::lockedCategories() const { return _list(kLocked); }
void Settings::setLockedCategories(const QStringList& names) { _put(kLocked, names); }

// Returns the stored form, which is a salted hash or an old unhashed PIN, so it must not be
// compared with typed input; checkParentalPin does that.
QString Settings::parentalPin() const { return _textOr(kParentalPin, QString()); }

// The raw salt bytes are hashed before the PIN's UTF-8 bytes. With a 16-byte salt the result has
// 24 + 1 + 64 = 89 characters. Base64 contains no colon, so the first colon always ends the salt.
QString Settings::hashPin(const QByteArray& salt, const QString& pin) {
    const QByteArray digest =
        QCryptographicHash::hash(salt + pin.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(salt.toBase64()) + QLatin1Char(':') + QString::fromLatin1(digest);
}

// Each call draws a new salt, so the same PIN gives a different stored text every time. An empty
// PIN is hashed too and then counts as set; use clearParentalPin to remove one.
void Settings::setParentalPin(const QString& pin) {
    QByteArray salt(kPinSaltBytes, Qt::Uninitialized);
    // Draws one 32-bit value per element and keeps its low byte, which fills the whole
    // uninitialised array.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    _put(kParentalPin, hashPin(salt, pin));
}

void Settings::clearParentalPin() { _put(kParentalPin, QString()); }
bool Settings::hasParentalPin() const { return !parentalPin().isEmpty(); }

bool Settings::checkParentalPin(const QString& typed) {
    const QString stored = parentalPin();
    // With no PIN set nothing matches, not even empty input, so callers ask hasParentalPin first.
    if (stored.isEmpty())
        return false;
    if (isLegacyPin(stored)) {
        if (typed != stored)
            return false;
        // The typed text equals the stored PIN here, so it can be saved again as a salted hash
        // without asking the user.
        setParentalPin(typed);
        return true;
    }
    const qsizetype colon = stored.indexOf(QLatin1Char(':'));
    // Rejects both a missing colon (-1) and an empty salt (0).
    if (colon <= 0)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(stored.left(colon).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!salt)
        return false;
    // Hashing the typed PIN with the stored salt rebuilds the whole stored text, so one comparison
    // covers salt and digest.
    return hashPin(*salt, typed) == stored;
}

QStringList Settings::recentChannels() const { return _list(kRecentChannels); }

// Moves a known channel to the front instead of listing it twice: pushing b onto [a, b, c] gives
// [b, a, c]. An empty id is ignored and sends no signal.
void Settings::pushRecentChannel(const QString& uid) {
    if (uid.isEmpty())
        return;
    QStringList list = recentChannels();
    // Removing one match is enough, because each push keeps a list without duplicates that way.
    list.removeOne(uid);
    list.prepend(uid);
    // The check is needed because resize would also lengthen a shorter list, filling it with empty
    // strings.
    if (list.size() > kMaxRecentChannels)
        list.resize(kMaxRecentChannels);
    _put(kRecentChannels, list);
    emit recentChannelsChanged();
}

bool Settings::guideTimeline() const { return _boolOr(kGuideTimeline, false); }

void Settings::setGuideTimeline(bool on) { _put(kGuideTimeline, on); }

// A double, so shifts such as 5.5 hours are possible.
double Settings::guideOffsetHours() const { return _doubleOr(kGuideOffsetHours, 0.0); }

void Settings::setGuideOffsetHours(double hours) { _put(kGuideOffsetHours, hours); }

namespace {
// Guide channel ids are free text: encoded so that none can reach into another key.
QString channelOffsetKey(qint64 sourceId, const QString& channelId) {
    // QSettings treats "/" as a group separator, and the URL alphabet of Base64 does not contain
    // it. Source 3 with channel "a/b" gives "guideChannelOffset/3_YS9i".
    return QStringLiteral("guideChannelOffset/%1_%2")
        .arg(sourceId)
        .arg(QString::fromLatin1(channelId.toUtf8().toBase64(QByteArray::Base64UrlEncoding)));
}
} // namespace

// A stored 0 is a real correction and comes back as 0, unlike a missing one.
std::optional<double> Settings::guideChannelOffset(qint64 sourceId, const QString& channelId) const {
    const QVariant v = _store->value(channelOffsetKey(sourceId, channelId));
    bool ok = false;
    const double hours = v.toDouble(&ok);
    return v.isValid() && ok ? std::optional<double>(hours) : std::nullopt;
}

// Passing nothing deletes the entry; passing 0 keeps an explicit zero shift.
void Settings::setGuideChannelOffset(qint64 sourceId, const QString& channelId, std::optional<double> hours) {
    if (hours)
        _put(channelOffsetKey(sourceId, channelId), *hours);
    else
        _store->remove(channelOffsetKey(sourceId, channelId));
}

QString Settings::tmdbApiKey() const { return _textOr(kTmdbApiKey, QString()); }

void Settings::setTmdbApiKey(const QString& key) {
    // An empty key is removed, not stored; tmdbApiKey() reads "" in both cases.
    if (key.isEmpty())
        _store->remove(kTmdbApiKey);
    else
        _put(kTmdbApiKey, key);
}

std::optional<QString> Settings::windowBounds() const { return text(kWindowBounds); }
void Settings::setWindowBounds(const QString& bounds) { _put(kWindowBounds, bounds); }
bool Settings::windowMaximized() const { return _boolOr(kWindowMaximized, false); }
void Settings::setWindowMaximized(bool maximized) { _put(kWindowMaximized, maximized); }

// Nothing means no category was saved, whereas a saved empty name comes back as "".
std::optional<QString> Settings::lastCategory(const QString& section) const {
    return text(QStringLiteral("lastCategory_") + section);
}

void Settings::setLastCategory(const QString& section, const std::optional<QString>& category) {
    const QString key = QStringLiteral("lastCategory_") + section;
    if (category)
        _put(key, *category);
    else
        _store->remove(key);
}

// Returns 0 when no time was saved or the value is not a number, so such a profile looks as if it
// was last refreshed at second 0.
qint64 Settings::lastRefresh(qint64 profileId) const {
    const QVariant v = _store->value(QStringLiteral("lastRefresh_%1").arg(profileId));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return v.isValid() && ok ? n : 0;
}

void Settings::setLastRefresh(qint64 profileId, qint64 seconds) {
    _put(QStringLiteral("lastRefresh_%1").arg(profileId), seconds);
}

std::optional<QString> Settings::sectionDigest(qint64 profileId, const QString& kind) const {
    return text(digestKey(profileId, kind));
}

void Settings::setSectionDigest(qint64 profileId, const QString& kind, const QString& digest) {
    _put(digestKey(profileId, kind), digest);
}

void Settings::clearSectionDigests(qint64 profileId) {
    // These kinds must match the ones given to setSectionDigest; a digest saved under any other
    // kind would survive the clearing.
    for (const char* kind : {"live", "movie", "series"})
        _store->remove(digestKey(profileId, QString::fromLatin1(kind)));
}

// Keeps a missing key apart from an empty value. Secret::readPassword relies on this to tell that
// no password was stored.
std::optional<QString> Settings::text(const QString& key) const {
    const QVariant v = _store->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

// Goes past the observable copies: writing "theme" this way changes the store but leaves
// themeNotifier() as it was and emits nothing.
void Settings::setText(const QString& key, const QString& value) { _put(key, value); }
void Settings::remove(const QString& key) { _store->remove(key); }
bool Settings::contains(const QString& key) const { return _store->contains(key); }
void Settings::sync() { _store->sync(); }

// The store is held by pointer and is not made a child here, so moving the settings alone would
// leave it behind. Qt moves an object only from the thread it lives in and only without a parent,
// so call this from the current owning thread and use the object from the new one afterwards.
void Settings::moveWithStoreTo(QThread* thread) {
    _store->moveToThread(thread);
    moveToThread(thread);
}
