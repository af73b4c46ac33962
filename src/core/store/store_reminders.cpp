// Reminders: programmes ahead the viewer asked to be told of, per playlist.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"

#include <QDateTime>

using store_sql::Statement;

// Rows come earliest start first, and channel_uid settles ties so programmes starting together
// keep a steady order. Reads count columns from 0 in SELECT order, while binds count from 1. The
// quotes around end are needed because END is an SQL keyword.
QList<Reminder> StoreConnection::listReminders(qint64 profileId) {
    Statement s(_requireOpen(), "SELECT channel_uid, channel_name, title, start, \"end\", created_at FROM reminders "
                                "WHERE profile_id = ? ORDER BY start, channel_uid");
    s.bind(1, profileId);
    QList<Reminder> out;
    while (s.step()) {
        Reminder r;
        r.channelUid = s.text(0);
        r.channelName = s.text(1);
        r.title = s.text(2);
        r.start = s.int64(3);
        r.end = s.int64(4);
        r.createdAt = s.int64(5);
        out << r;
    }
    return out;
}

// A row that conflicts on a unique key is replaced whole. The createdAt carried by the argument is
// ignored: the clock at the time of the call is stored.
void StoreConnection::addReminder(qint64 profileId, const Reminder& reminder) {
    Statement s(_requireOpen(), "INSERT OR REPLACE INTO reminders (profile_id, channel_uid, start, \"end\", "
                                "channel_name, title, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, profileId);
    s.bind(2, reminder.channelUid);
    s.bind(3, reminder.start);
    s.bind(4, reminder.end);
    s.bind(5, reminder.channelName);
    s.bind(6, reminder.title);
    s.bind(7, QDateTime::currentSecsSinceEpoch());
    s.step();
}

// Start must match to the second; with no matching row nothing is deleted.
void StoreConnection::removeReminder(qint64 profileId, const QString& channelUid, qint64 start) {
    Statement s(_requireOpen(), "DELETE FROM reminders WHERE profile_id = ? AND channel_uid = ? AND start = ?");
    s.bind(1, profileId);
    s.bind(2, channelUid);
    s.bind(3, start);
    s.step();
}

// Compares start, not end, and strictly: with time 1000, a start of 999 goes and 1000 stays.
void StoreConnection::removeRemindersBefore(qint64 profileId, qint64 time) {
    Statement s(_requireOpen(), "DELETE FROM reminders WHERE profile_id = ? AND start < ?");
    s.bind(1, profileId);
    s.bind(2, time);
    s.step();
}
