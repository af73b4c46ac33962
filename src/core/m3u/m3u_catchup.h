#pragma once

#include <QString>
#include <QStringView>
#include <QTimeZone>

// Catch-up of playlist channels: what a playlist says about a channel's archive, and the address
// of one programme in it. Pure; safe on any thread.
namespace m3u {

// A channel's catch-up statement, each field as the playlist wrote it: the channel's own
// attributes over the header's. Days come from catchup-days, else timeshift, else tvg-rec.
struct Catchup {
    QString mode;   // catchup / catchup-type
    QString days;
    QString source; // catchup-source

    bool isEmpty() const { return mode.isEmpty() && days.isEmpty() && source.isEmpty(); }
    // One text for the entry and the database row: "" when empty.
    QString pack() const;
    // The statement of a packed text; anything unreadable gives an empty one.
    static Catchup unpack(QStringView text);
    bool operator==(const Catchup&) const = default;
};

// Why a programme has no catch-up address.
enum class Refusal {
    none,
    noCatchup,          // the channel states no catch-up (nor days to give it one)
    unknownMode,
    badDays,            // days that are not a whole number from 1
    outsideWindow,      // not started yet, or longer ago than the channel keeps
    badTimes,           // the programme's end is not after its start
    missingSource,      // a mode that needs catchup-source has none
    streamNotRecognised, // the channel's address is not of the form the mode rewrites
    missingCatchupId,   // the address needs the programme's catch-up id and the guide gives none
    badPlaceholder,     // an unknown placeholder, or a divisor of 0
};

struct CatchupProgramme {
    qint64 start = 0; // Unix seconds
    qint64 end = 0;
    QString catchupId = {};
};

struct CatchupAddress {
    QString url = {};
    Refusal refusal = Refusal::none;
    explicit operator bool() const { return refusal == Refusal::none; }
};

// Days a statement that names no days keeps: as far back as the player's programme list reaches.
constexpr int kDefaultDays = 7;

// The days a statement keeps, or 0 when it gives no catch-up at all.
int catchupDays(const Catchup& catchup);

// The address that plays `programme` from the archive of the channel at `streamUrl`, at `now`.
// {utc}, {utcend}, {lutc} and their ${start}, ${end}, ${timestamp} (or ${now}) forms are Unix seconds;
// {utc:F}, {utcend:F}, {lutc:F} write those times in UTC by the letters Y m d H M S; {Y} {m} {d} {H}
// {M} {S} are the programme's start in `zone` (the provider's wall clock, which is taken to be the
// viewer's own, as for provider accounts), and so are ${(b)F} and ${(e)F} (start, end) in Qt's date letters.
CatchupAddress catchupUrl(const QString& streamUrl, const Catchup& catchup, const CatchupProgramme& programme,
                          qint64 now, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace m3u
