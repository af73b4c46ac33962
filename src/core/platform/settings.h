#pragma once

#include <QLocale>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Typed front of the preferences store: every preference has one key, type and default here.
// Theme, language, interface scale and the performance overlay are also observable values.
class Settings : public QObject {
    Q_OBJECT
public:
    // Takes over a preferences store; tests pass an isolated file-backed one.
    explicit Settings(std::unique_ptr<QSettings> store, QObject* parent = nullptr);
    ~Settings() override;

    // The platform's preferences store, loaded and with the observable values filled.
    static std::unique_ptr<Settings> load();
    // Same steps over a given store and system locale.
    static std::unique_ptr<Settings> load(std::unique_ptr<QSettings> store, const QLocale& system);

    // One of "en", "de", "fr", "ar": the system language when it is one of them, else "en".
    static QString detectLanguage(const QLocale& system);

    // Observable values.
    QString themeNotifier() const { return _theme; }
    QString langNotifier() const { return _lang; }
    double uiScaleNotifier() const { return _uiScale; }
    bool perfOverlayNotifier() const { return _perfOverlay; }

    std::optional<qint64> lastProfileId() const;
    void setLastProfileId(std::optional<qint64> id);
    std::optional<QString> cachedHost() const;
    void setCachedHost(const QString& host);

    QString theme() const;
    void setTheme(const QString& value);
    QString lang() const;
    void setLang(const QString& value);
    double uiScale() const;
    void setUiScale(double value);
    bool reduceMotion() const;
    void setReduceMotion(bool value);
    bool perfOverlay() const;

    QString density() const;
    void setDensity(const QString& value);
    QString startupSection() const;
    // The section the main screen showed last (of those it may start on), for "last".
    QString lastSection() const;
    void setLastSection(const QString& section);
    void setStartupSection(const QString& value);
    QString autoRefresh() const;
    void setAutoRefresh(const QString& value);
    QString country() const;
    void setCountry(const QString& value);
    QString streamFormat() const;
    void setStreamFormat(const QString& value);
    QString hwdec() const;
    void setHwdec(const QString& value);
    bool hwVideoOutput() const;
    void setHwVideoOutput(bool value);
    QString audioLang() const;
    void setAudioLang(const QString& value);
    bool subtitlesOn() const;
    void setSubtitlesOn(bool value);
    quint32 subColor() const;
    void setSubColor(quint32 argb);
    double subScale() const;
    void setSubScale(double value);
    int subBackOpacity() const;
    void setSubBackOpacity(int percent);

    QStringList hiddenLiveCategories() const;
    void setHiddenLiveCategories(const QStringList& names);
    QStringList hiddenVodCategories() const;
    void setHiddenVodCategories(const QStringList& names);
    QStringList lockedCategories() const;
    void setLockedCategories(const QStringList& names);

    // Parental PIN, stored hashed; "" means no PIN.
    QString parentalPin() const;
    void setParentalPin(const QString& pin);
    void clearParentalPin();
    bool hasParentalPin() const;
    // True when the typed PIN matches; a matching unhashed four-digit PIN is rehashed in place.
    bool checkParentalPin(const QString& typed);
    // "<base64 salt>:<hex sha256(salt + pin)>".
    static QString hashPin(const QByteArray& salt, const QString& pin);

    QStringList recentChannels() const;
    // The TV guide shows its timeline instead of the channel list.
    bool guideTimeline() const;
    void setGuideTimeline(bool on);
    void pushRecentChannel(const QString& uid);

    // Hours added to every programme guide's times when no channel, playlist or source says otherwise.
    double guideOffsetHours() const;
    void setGuideOffsetHours(double hours);
    // The viewer's correction for one guide channel (its source and id), in hours; it wins over every
    // other shift. Nothing when none was set.
    std::optional<double> guideChannelOffset(qint64 sourceId, const QString& channelId) const;
    void setGuideChannelOffset(qint64 sourceId, const QString& channelId, std::optional<double> hours);

    // The viewer's own film-database key; "" when none was entered.
    QString tmdbApiKey() const;
    void setTmdbApiKey(const QString& key);

    std::optional<QString> windowBounds() const;
    void setWindowBounds(const QString& bounds);
    // Whether the window was maximised when last seen; the bounds then stay the normal ones.
    bool windowMaximized() const;
    void setWindowMaximized(bool maximized);

    std::optional<QString> lastCategory(const QString& section) const;
    void setLastCategory(const QString& section, const std::optional<QString>& category);
    qint64 lastRefresh(qint64 profileId) const;
    void setLastRefresh(qint64 profileId, qint64 seconds);
    std::optional<QString> sectionDigest(qint64 profileId, const QString& kind) const;
    void setSectionDigest(qint64 profileId, const QString& kind, const QString& digest);
    void clearSectionDigests(qint64 profileId);

    // Raw access for the few keys owned elsewhere (sealed passwords).
    std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const QString& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    // Pushes pending writes to disk.
    void sync();
    // Moves the object and its store to a thread (load may run on a worker).
    void moveWithStoreTo(QThread* thread);

signals:
    void themeNotifierChanged(const QString& theme);
    void langNotifierChanged(const QString& lang);
    void uiScaleNotifierChanged(double scale);
    void perfOverlayNotifierChanged(bool on);
    void recentChannelsChanged();

private:
    QString _textOr(const QString& key, const QString& fallback) const;
    bool _boolOr(const QString& key, bool fallback) const;
    double _doubleOr(const QString& key, double fallback) const;
    QStringList _list(const QString& key) const;
    void _put(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> _store;
    QString _theme = QStringLiteral("kestrova");
    QString _lang = QStringLiteral("en");
    double _uiScale = 1.0;
    bool _perfOverlay = false;
};
