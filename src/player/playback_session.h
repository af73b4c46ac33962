#pragma once

#include "core/rules/player_rules.h"
#include "core/xtream/models.h"
#include "widgets/navigator.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class MpvEngine;
class QNetworkAccessManager;
class Settings;
struct MpvTrack;
namespace platform {
class DisplayWakeLock;
class SleepWatcher;
} // namespace platform

// The player's waits; tests shorten them.
struct PlayerTimings {
    int hideControlsMs = 3500;
    int zapBannerMs = 3000;
    int stallMs = 25000;
    int saveEveryMs = 10000;
    int steadyPlayMs = 10000;
    int retryWaitStepMs = 1000;
    int probeTimeoutMs = 8000;
    int fadeMs = 200;
    // Programme information: redrawn on every tick, pulled again on every `epgPullEvery`-th.
    int epgTickMs = 30000;
    int epgPullEvery = 10;
};

// What happens to a stream while a player page shows it: one media engine for the session's life,
// opening and reopening the entry or the channel zapped to, retries, the stall watchdog, the region
// probe, catch-up, the live programme, progress saving and the display wake lock. No widgets: the
// page reads the state below and redraws on the signals.
class PlaybackSession : public QObject {
    Q_OBJECT
public:
    PlaybackSession(PlayerRequest request, AppState* app, Settings* settings, PlayerTimings timings,
                    QObject* parent = nullptr);
    ~PlaybackSession() override;

    // Opens the entry and starts the programme pulls; once, after the picture's surface is attached.
    void start();
    // Stops everything that plays or waits and saves the position; later calls do nothing. The engine
    // stays until releaseEngine(), so a surface drawing on it can go first.
    void stop();
    void releaseEngine();

    MpvEngine* engine() const { return _engine.get(); }
    const PlayerRequest& request() const { return _request; }
    const PlayerTimings& timings() const { return _timings; }
    bool closing() const { return _closing; }

    const Entry& current() const { return _current; }
    int channelIndex() const { return _chIndex; }
    int channelCount() const { return int(_request.channels.size()); }
    bool live() const { return _current.kind() == Kind::live; }
    bool canZap() const;
    bool hasNext() const { return _request.hasNext && bool(_request.onNext); }
    bool favourite() const { return _fav; }

    // The error overlay's message in the interface's language; empty while none shows.
    QString errorText() const;
    bool restricted() const { return _attempt.restricted; }
    bool buffering() const { return _attempt.buffering; }
    // An error of the stream is being handled: probe or wait before the reopen.
    bool retrying() const { return _attempt.retrying; }
    // Automatic retries in the current run of trouble.
    int retries() const { return _attempt.retries; }
    // The stream now open has shown a position or a picture.
    bool started() const { return _attempt.started; }
    double position() const { return _attempt.position; }
    double duration() const { return _attempt.duration; }
    int videoHeight() const { return _attempt.videoHeight; }
    bool playing() const { return _playing; }
    double speed() const { return _speed; }
    double volume() const { return _volume; }
    player::Fit fit() const { return _fit; }
    const QString& primarySubtitle() const { return _primarySub; }
    const QString& secondarySubtitle() const { return _secondarySub; }
    bool wakeLockHeld() const;

    // The programme of the live channel, in the order the provider sent it.
    const QList<EpgItem>& programme() const { return _epg; }
    std::optional<EpgItem> epgNow() const;
    std::optional<EpgItem> epgNext() const;
    double epgProgress() const;
    // The plot of a film or episode: none for a live channel, pending until it arrives.
    enum class Description { none, pending, ready };
    Description descriptionState() const { return _descriptionState; }
    const QString& description() const { return _description; }

    void togglePlay();
    void seekRel(double seconds);
    void seekTo(double seconds);
    void changeVolume(double delta);
    void toggleMute();
    // Switches to the channel `delta` away; resolves once the engine took the new address.
    QCoro::Task<void> zap(int delta);
    void setSpeed(double speed);
    void cycleFit();
    QCoro::Task<void> toggleFav();
    // "Try again": a fresh run of trouble from the start (a film resumes where it was opened).
    void tryAgain();
    // Plays a past programme of the channel; false when it has no catch-up address.
    bool playCatchup(const EpgItem& item);
    void chooseAudio(qint64 id);
    void chooseSubtitle(std::optional<qint64> id);
    void next();
    QString maskedAddress(const QString& address) const;

signals:
    // Anything shown changed except the position.
    void changed();
    void positionChanged();
    // The programme's clock moved on (now, next and progress are redrawn).
    void clockTicked();
    void subtitlesChanged();
    // The favourite mark could not be saved; it is back as it was.
    void favouriteNotSaved();

private:
    // Everything that belongs to one opening of a stream. Each open, reopen, switch and catch-up
    // replaces it whole, so nothing of an earlier stream is taken for the new one; a retry hands on
    // only its run of trouble (retries, the resume point).
    struct Attempt {
        quint64 id = 0;
        double position = 0;
        double duration = 0;
        // Last position above 0: the resume point of a retry.
        double lastPosition = 0;
        int videoHeight = 0;
        bool started = false;
        int retries = 0;
        // The attempt has failed once; what it reports after that is the same failure.
        bool failed = false;
        bool retrying = false;
        std::optional<double> pendingResume;
        bool pendingSubtitleChoice = false;
        bool pausedForCache = false;
        bool coreIdle = true;
        bool buffering = true;
        // The message's key in the string tables, so it reads in whatever language holds when shown.
        QString error;
        bool restricted = false;

        static Attempt retryOf(const Attempt& previous) {
            Attempt next;
            next.retries = previous.retries;
            next.lastPosition = previous.lastPosition;
            return next;
        }
    };

    void _createEngine();
    void _listen();
    QString _streamUrl() const;
    void _begin(Attempt next);
    // Opens the current entry as the attempt `next` (a fresh one, or a retry's).
    QCoro::Task<void> _open(std::optional<double> resumeAt, Attempt next);
    QCoro::Task<void> _loadCatchup(QString address);
    void _armStallWatchdog();
    void _onStall();
    QCoro::Task<void> _failPlayback(QString messageKey);
    QCoro::Task<std::optional<int>> _probeStatus(QString address);
    QCoro::Task<bool> _probeRestricted(QString address);
    QCoro::Task<void> _onFailure();
    void _save();
    void _updateWakeLock();
    void _clearSubtitles();

    void _onPosition(double seconds);
    void _onDuration(double seconds);
    void _onPaused(bool paused);
    void _onVideoHeight(int pixels);
    void _onEof(bool reached);
    void _onTracks(const QList<MpvTrack>& tracks);
    void _onLog(const QString& prefix, const QString& level, const QString& text);
    void _updateBuffering();
    void _markStarted();

    // Programme and plot (playback_session_programme.cpp).
    void _loadEpg();
    QCoro::Task<void> _pullEpg(quint64 generation);
    void _onEpgTick();
    QCoro::Task<QString> _loadDescription();
    QCoro::Task<void> _fetchDescription();

    const PlayerRequest _request;
    AppState* _app;
    Settings* _settings;
    const PlayerTimings _timings;
    std::unique_ptr<MpvEngine> _engine;
    std::shared_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<platform::DisplayWakeLock> _wakeLock;
    platform::SleepWatcher* _sleepWatcher = nullptr;

    Entry _current;
    int _chIndex = 0;
    bool _fav = false;
    bool _closing = false;
    bool _begun = false;
    Attempt _attempt;
    quint64 _attempts = 0;
    QTimer _stallTimer;
    QTimer _steadyTimer;
    QTimer _saveTimer;
    bool _playing = true;
    double _speed = 1.0;
    double _volume = 100.0;
    player::Fit _fit = player::Fit::contain;
    // The viewer's own audio and subtitle choice ("no" or a track id) for the item that plays.
    std::optional<QString> _aidChoice;
    std::optional<QString> _sidChoice;
    QString _primarySub;
    QString _secondarySub;

    // Programme of the live channel; a pull whose generation is no longer current is dropped.
    QList<EpgItem> _epg;
    QTimer _epgTimer;
    int _epgTicks = 0;
    quint64 _epgGeneration = 0;
    Description _descriptionState = Description::none;
    QString _description;
};
