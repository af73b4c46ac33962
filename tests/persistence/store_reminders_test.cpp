// Store: the catch-up statement of playlist channels and the reminders, through version 6 and its upgrade.
#include "core/m3u/m3u_catchup.h"
#include "core/store/store.h"
#include "raw_db.h"
#include "test_env.h"

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::TempSupportDir;

namespace {

// The url is built from the name, so channels with different names also differ in url. An empty
// catchup is what the tests pass for a channel that states none, and they expect it back as an
// empty string.
Entry channel(const QString& name, const m3u::Catchup& catchup) {
    EntryFields f;
    f.url = QStringLiteral("http://h/live/") + name + QStringLiteral(".m3u8");
    f.catchup = catchup.pack();
    return Entry(Kind::live, name, QString(), f);
}

// Name and end follow from the arguments, so a test can predict them: reminder("b", 3000) is for
// "b TV" and ends at 3000 + 1800 = 4800. No creation time is given here, yet the listing is
// expected to have one.
Reminder reminder(const QString& uid, qint64 start, const QString& title = QStringLiteral("Show")) {
    return Reminder{uid, uid + QStringLiteral(" TV"), title, start, start + 1800};
}

// Keeps the order of the list, so a single comparison checks both which reminders came back and
// how they are sorted.
QStringList starts(const QList<Reminder>& list) {
    QStringList out;
    for (const Reminder& r : list)
        out << r.channelUid + QLatin1Char('@') + QString::number(r.start);
    return out;
}

} // namespace

TEST(StoreCatchup, ChannelsKeepTheirCatchupStatement) {
    TempSupportDir dir;
    Store store;
    await(store.open(dir.file(QStringLiteral("kestrova.db"))));
    const EntryList live{
        channel(QStringLiteral("plain"), {}),
        channel(QStringLiteral("shift"), {QStringLiteral("shift"), QStringLiteral("3"), QString()}),
        // A source beyond Latin-1, with the characters a template is made of.
        channel(QStringLiteral("tpl"), {QStringLiteral("default"), QString(),
                                        QStringLiteral("http://a/{utc:Y-m-d}/${end}?ключ=é&x={catchup-id}")}),
    };
    await(store.saveLibrarySection(1, Kind::live, live));
    const EntryList back = await(store.readLibrarySection(1, Kind::live));
    // Compares whole entries in order, so a catchup that slipped to a neighbouring channel fails
    // too.
    ASSERT_EQ(back, live);
    EXPECT_EQ(back[0].catchup(), "");
    EXPECT_EQ(m3u::Catchup::unpack(back[2].catchup()).source, "http://a/{utc:Y-m-d}/${end}?ключ=é&x={catchup-id}");
}

TEST(StoreReminders, PerPlaylistSoonestFirstAndTheyOutliveTheConnection) {
    TempSupportDir dir;
    const QString path = dir.file(QStringLiteral("kestrova.db"));
    {
        // The block destroys this store before the next one opens the same path, so what is read
        // below has come from the file.
        Store store;
        await(store.open(path));
        await(store.addReminder(1, reminder("b", 3000)));
        await(store.addReminder(1, reminder("a", 2000)));
        await(store.addReminder(1, reminder("a", 4000)));
        // Same channel and start as a row of playlist 1. It has to stay a row of its own, which
        // the last check on playlist 2 relies on.
        await(store.addReminder(2, reminder("a", 2000, "Elsewhere")));
        // The same channel and start again replaces the first.
        await(store.addReminder(1, reminder("b", 3000, "Renamed")));
    }
    Store store;
    await(store.open(path));
    const QList<Reminder> first = await(store.listReminders(1));
    // Five adds, one of them to playlist 2 and one a replacement, leave three rows. They were
    // added as 3000, 2000, 4000, so neither call order nor channel order would give this list.
    EXPECT_EQ(starts(first), QStringList({"a@2000", "b@3000", "a@4000"}));
    EXPECT_EQ(first[1].title, "Renamed");
    EXPECT_EQ(first[1].channelName, "b TV");
    EXPECT_EQ(first[1].end, 4800);
    EXPECT_GT(first[1].createdAt, 0);

    await(store.removeReminder(1, QStringLiteral("a"), 4000));
    // The bound is exclusive: a@2000 goes, while b@3000, which starts exactly at 3000, stays.
    await(store.removeRemindersBefore(1, 3000));
    EXPECT_EQ(starts(await(store.listReminders(1))), QStringList({"b@3000"}));
    EXPECT_EQ(starts(await(store.listReminders(2))), QStringList({"a@2000"}));

    // Id 0 asks for a new row, and the id returned owns the reminder. Deleting the profile has to
    // take its reminders with it.
    const qint64 profile = await(store.upsertProfile(Profile{0, "P", "h", "u", ProfileType::m3u}));
    await(store.addReminder(profile, reminder("c", 5000)));
    await(store.deleteProfile(profile));
    EXPECT_TRUE(await(store.listReminders(profile)).isEmpty());
}

// A version-5 file keeps its rows, and gains the catch-up column and the reminders.
TEST(StoreReminders, VersionFiveGainsCatchupAndReminders) {
    TempSupportDir dir;
    const QString path = dir.file(QStringLiteral("kestrova.db"));
    {
        Store store;
        await(store.open(path));
        await(store.saveLibrarySection(1, Kind::live, {channel(QStringLiteral("old"), {})}));
        Favourite favourite;
        favourite.uid = QStringLiteral("u");
        await(store.addFavorite(1, favourite));
    }
    {
        raw_db::Db db(path);
        // The file was made at version 6, so the table and the column are taken out again before
        // the number is set back. Otherwise the upgrade would meet things it is about to add.
        db.exec("DROP TABLE reminders");
        db.exec("ALTER TABLE library DROP COLUMN catchup");
        db.exec("PRAGMA user_version = 5");
    }
    Store store;
    await(store.open(path));
    {
        raw_db::Db db(path);
        EXPECT_EQ(db.userVersion(), 6);
        EXPECT_TRUE(db.columns("library").contains("catchup TEXT"));
        EXPECT_TRUE(db.objects().contains("table reminders"));
    }
    const EntryList back = await(store.readLibrarySection(1, Kind::live));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].name(), "old");
    EXPECT_EQ(back[0].catchup(), "");
    EXPECT_EQ(await(store.listFavorites(1)).size(), 1);
    await(store.addReminder(1, reminder("a", 2000)));
    EXPECT_EQ(await(store.listReminders(1)).size(), 1);
}
