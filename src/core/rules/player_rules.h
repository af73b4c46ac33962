#pragma once

#include "core/i18n/strings.h"
#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"

#include <QSize>
#include <QString>

#include <array>
#include <optional>

#include <QList>
#include <QPair>

// Pure rules of the player screen: a value in, a value out. The screen and other screens share them.
namespace player {

using EngineSettings = QList<QPair<QString, QString>>;

// Creation options of the player's engine, in the order they are set. Live channels get a smaller
// buffer. The engine starts with no video output; the video surface attaches one. The disk cache
// lives in `cacheDir`.
EngineSettings engineOptions(bool live, const QString& cacheDir);

// The viewer's playback preferences as the engine takes them.
struct PlaybackPreferences {
    QString hwdec = QStringLiteral("auto");
    double subScale = 1.0;
    quint32 subColor = 0xFFFFFFFF;
    int subBackOpacity = 0;
    // "auto" or a language code.
    QString audioLang = QStringLiteral("auto");
};
// Properties set once the engine runs, in order.
EngineSettings engineProperties(const PlaybackPreferences& preferences, bool live);

// The address to play for an entry: films and episodes as listed; a live channel of an account (its
// address built from its stream id) in the container the `streamFormat` preference asks for ("ts" or
// "m3u8"), other values leave the address alone. An M3U playlist's channels have no stream id and play
// at the address the playlist gives: its server need not have the other container.
QString streamUrl(const Entry& entry, const QString& streamFormat);

// Whether the player may open an address: network schemes only (http(s), rtmp(s), rtsp(s), rtp, udp,
// srt, mms, mmsh). Local files and the engine's own schemes come from no provider.
bool isPlayableAddress(const QString& address);

// Time text: "1:02:05" with hours, "1:05" and "0:07" without. Negative times show as 0:00.
QString fmt(double seconds);

// A colour for the engine: "#AARRGGBB" with the given alpha (low 8 bits) and the colour's RGB.
QString mpvColor(quint32 argb, int alpha);
// The subtitle background's alpha from its opacity in percent, clamped to 0..100.
int subBackAlpha(int percent);
// The engine's "sub-scale" text: two decimals, whatever the locale.
QString subScaleText(double scale);

// "4K" from 2000 lines, "1440p" from 1400, else "<h>p"; "" for no picture.
QString qualityLabel(int videoHeight);

inline constexpr std::array<double, 6> kSpeeds{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
// "Normal" (in the viewer's language) for 1.0, else the speed with at least one decimal and "x"
// (0.75x, 2.0x).
QString speedLabel(double speed, const Strings& s);

enum class Fit { contain, cover, fill };
Fit nextFit(Fit fit);
// "Fit", "Fill", "Stretch" in the viewer's language.
QString fitLabel(Fit fit, const Strings& s);

struct PipSize {
    const char* nameKey; // its name in the string tables
    QSize size;
};
inline constexpr int kPipSizeCount = 4;
const PipSize& pipSize(int index);
inline constexpr QSize kPipMinimum{280, 158};
inline constexpr QSize kWindowMinimum{900, 600};

// The channel `delta` steps from `index` in a list of `count`, wrapping at both ends.
int zapIndex(int index, int delta, int count);
// Volume after a step, within 0..100.
double stepVolume(double volume, double delta);
// Mute key: 0 when there is sound, else full volume.
double muteToggled(double volume);
// Relative seek target in seconds, never below 0.
double seekTarget(double position, double delta);

// Provider connection counts are texts; anything that is not a decimal number counts as 0.
int connectionCount(const QString& text);
// A live channel on an account whose active connections reach its (non-zero) maximum.
bool connectionLimitReached(const Entry& entry, const std::optional<AuthInfo>& auth);

// Probe statuses that mean the stream is not offered in the viewer's region.
bool isRestrictedStatus(int status);

enum class Failure { didNotStart, notResponding, restricted };
// The string-table key of the error overlay's message for a failure of this kind of entry; a session
// keeps the key, so the message follows a change of language while it shows.
QString failureKey(Failure failure, Kind kind);
QString failureMessage(Failure failure, Kind kind, const Strings& s);
// The dimmed line under the message; "" for films and episodes outside the restricted case.
QString failureHint(bool restricted, const Entry& entry, const std::optional<AuthInfo>& auth,
                    const std::optional<QString>& country, const Strings& s);

// The stream address for logs and reports: path segments equal to the account's user name or password
// masked, any user information and query removed.
QString maskAccount(const QString& address, const QString& username, const QString& password);

} // namespace player
