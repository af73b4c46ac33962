// Programme information in the player: pulls and their timer, now and next in the top bar, the
// catch-up list and replay, and the information dialog of a film.
#include "core/m3u/m3u_catchup.h"
#include "core/rules/epg_rules.h"
#include "fake_navigator.h"
#include "layout_check.h"
#include "visible_texts.h"
#include "theme/app_language.h"
#include "player/player_programme.h"
#include "player_world.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QUrl>

#include <algorithm>

using namespace testing_support;
using namespace player_test;

namespace {

class PlayerEpgTest : public PlayerWorld {
protected:
    // A channel that plays the test clip and has a programme under `streamId` at the provider.
    Entry epgChannel(int i, const QString& streamId, QString url = {}) const {
        // `i` counts from 0 while the name counts from 1, so epgChannel(0, ...) is "Channel 1" at
        // /ch0/. Given a `url`, the channel uses that address instead of the test clip.
        EntryFields fields;
        fields.url = url.isEmpty() ? server.baseUrl() + QStringLiteral("/ch%1/").arg(i) + QLatin1String(fake::kHlsMaster)
                                   : url;
        fields.streamId = streamId;
        return Entry(Kind::live, QStringLiteral("Channel %1").arg(i + 1), {}, fields);
    }
    PlayerView* openWith(PlayerRequest request, PlayerTimings timings = fast()) {
        PlayerSetup setup;
        setup.timings = timings;
        setup.softwareSurface = true;
        // `views` owns the page, and the plain pointer returned stays good while it is held there.
        // Opening further pages moves the owning pointers at most, not the pages.
        views.push_back(std::make_unique<PlayerView>(std::move(request), state.get(), settings.get(), &windows,
                                                     &nav, setup));
        PlayerView* view = views.back().get();
        view->resize(960, 540);
        view->show();
        // Keys sent to the page need it shown and focused.
        view->setFocus();
        return view;
    }
    // A request without a channel list, for tests that do not zap.
    PlayerView* openChannel(const Entry& channel, PlayerTimings timings = fast()) {
        PlayerRequest request;
        request.entry = channel;
        return openWith(std::move(request), timings);
    }
    int pulls(const std::string& id) const {
        // Kept in a local so that both iterators below come from the same vector.
        const std::vector<std::string> asked = provider->shortEpgRequests();
        return int(std::count(asked.begin(), asked.end(), id));
    }
    static QString nowLine(PlayerView* view) { return view->controls()->programmeLines()->nowText(); }
    // Clicks the guide button and waits for a dialog to appear in `nav`. An earlier dialog still
    // held there would end the wait at once, so tests that open a second one first set nav.dialog
    // to null. It uses EXPECT because ASSERT cannot stand in a function that returns a value;
    // callers check the result for null.
    CatchupDialog* catchup(PlayerView* view) {
        view->controls()->guideButton()->click();
        EXPECT_TRUE(waitUntil([&]() { return nav.dialog != nullptr; }));
        return qobject_cast<CatchupDialog*>(nav.dialog.data());
    }
    static void clickRow(CatchupDialog* dialog, int row) {
        QListView* list = dialog->list();
        // An item view takes mouse events on its viewport, and visualRect is given in the
        // viewport's coordinates, so the click is aimed there and not at the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    }

    FakeNavigator nav;
};

TEST_F(PlayerEpgTest, TopBarShowsNowAndNextFromThePull) {
    PlayerView* view = openChannel(epgChannel(0, "1001"));
    // The programme comes from a pull that runs after opening, so the test waits for the four
    // generated items before it subscripts them.
    ASSERT_TRUE(waitUntil([&]() { return view->session()->programme().size() == 4; }));
    // The generated guide: half-hour programmes, the second on air now.
    const EpgItem& on = view->session()->programme()[1];
    const EpgItem& next = view->session()->programme()[2];
    // The current programme is shown with its whole time range, the next one with its start alone.
    EXPECT_EQ(nowLine(view), QStringLiteral("● Programme 2 on 1") + epg::timeRange(on));
    EXPECT_EQ(view->controls()->programmeLines()->nextText(),
              QStringLiteral("Next: Programme 3 on 1 · ") + epg::clock(next.start));
    EXPECT_TRUE(view->controls()->programmeLines()->showsBar());
    EXPECT_TRUE(view->controls()->programmeLines()->isVisible());
    // A channel offers the guide button where a film offers the information button.
    EXPECT_TRUE(view->controls()->guideButton()->isVisible());
    EXPECT_FALSE(view->controls()->infoButton()->isVisible());
}

TEST_F(PlayerEpgTest, TimerRedrawsEveryTickAndPullsEveryTenth) {
    PlayerTimings timings = fast();
    // At 20 ms a tick, the pull due on the tenth comes after about 200 ms.
    timings.epgTickMs = 20;
    PlayerView* view = openChannel(epgChannel(0, "1002"), timings);
    int ticks = 0;
    QObject::connect(view->session(), &PlaybackSession::clockTicked, [&]() { ++ticks; });
    // The first pull belongs to opening the page and does not wait for the timer; the later ones
    // are counted from here.
    ASSERT_TRUE(waitUntil([&]() { return pulls("1002") == 1 && !view->session()->programme().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&]() { return pulls("1002") == 2; }));
    // The nine ticks in between only redraw.
    EXPECT_GE(ticks, 9);
    ASSERT_TRUE(waitUntil([&]() { return pulls("1002") == 3; }));
    // Two rounds with at least nine ticks between pulls. A lower bound is used, as the tick that
    // pulls may be counted as well.
    EXPECT_GE(ticks, 18);

    view->closePlayer();
    // Both counts are taken after closing, so whatever happened up to then does not matter; they
    // just must not grow.
    const int pulled = pulls("1002");
    const int ticked = ticks;
    // Another channel on the same clock: while it pulls twice more, the closed one stays silent.
    openChannel(epgChannel(1, "1003"), timings);
    // The first pull on opening plus two from the timer, so about twenty ticks, or 400 ms. A timer
    // left running on the closed page would have pulled and ticked in that time.
    ASSERT_TRUE(waitUntil([&]() { return pulls("1003") == 3; }));
    EXPECT_EQ(pulls("1002"), pulled) << "closing cancels the timer";
    EXPECT_EQ(ticks, ticked);
}

TEST_F(PlayerEpgTest, RapidSwitchingNeverShowsTheFirstChannelsProgramme) {
    // Holds the provider's answers back, so the test decides when each channel's programme
    // arrives.
    provider->holdShortEpg(true);
    PlayerRequest request;
    // The ids decide the titles: 1001 gives "... on 1" and 1002 "... on 2", so a title tells which
    // channel it came from.
    request.channels = {epgChannel(0, "1001"), epgChannel(1, "1002")};
    request.entry = request.channels[0];
    request.channelIndex = 0;
    PlayerView* view = openWith(std::move(request));
    // Every programme the page was asked to show, in order.
    QStringList shown;
    // Records the titles at each change and not just at the end, so a wrong programme shown for a
    // moment is caught too. It is connected before an answer is released.
    QObject::connect(view->session(), &PlaybackSession::changed, [&]() {
        for (const EpgItem& item : view->session()->programme())
            shown.append(item.title);
    });
    ASSERT_TRUE(waitUntil([&]() { return provider->shortEpgWaiting() == 1; }));
    key(view, Qt::Key_PageDown);
    ASSERT_EQ(view->session()->current().name(), "Channel 2");
    // Both requests are now held at once, the first channel's and the second's, which is the
    // overlap under test.
    ASSERT_TRUE(waitUntil([&]() { return provider->shortEpgWaiting() == 2; }));
    // The first channel's answer arrives after the switch, before the second's: it is dropped.
    provider->releaseShortEpg(1);
    // One request left waiting means the first answer has gone out. Only then is the second
    // released, which fixes the order of arrival.
    ASSERT_TRUE(waitUntil([&]() { return provider->shortEpgWaiting() == 1; }));
    provider->releaseShortEpg(1);
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->programme().isEmpty(); }));
    EXPECT_TRUE(nowLine(view).startsWith(QStringLiteral("● Programme 2 on 2"))) << nowLine(view).toStdString();
    // The zap banner has its own programme text, which must follow the new channel as well.
    EXPECT_EQ(view->zapBanner()->programme(), QStringLiteral("Programme 2 on 2"));
    EXPECT_TRUE(shown.filter(QStringLiteral(" on 1")).isEmpty()) << shown.join(", ").toStdString();
}

TEST_F(PlayerEpgTest, CatchupListReplaysOnlyEndedProgrammesAndARetryReturnsToLive) {
    // An address of the form /live/, two parts and the stream id. timeshiftUrl builds the replay
    // address from this form.
    const QString live = server.baseUrl() + QStringLiteral("/live/alice/secret/1001.ts");
    PlayerView* view = openChannel(epgChannel(0, "1001", live));
    ASSERT_TRUE(waitUntil([&]() { return view->session()->programme().size() == 4; }));
    CatchupDialog* dialog = catchup(view);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("TV Guide · Channel 1"));
    // The text drawn equals the full title, so it has not been shortened to fit.
    EXPECT_EQ(dialog->title()->shownText(), dialog->title()->text());
    ASSERT_EQ(dialog->list()->model()->rowCount(), 4);
    EXPECT_EQ(dialog->list()->model()->index(0, 0).data().toString(), QStringLiteral("Programme 1 on 1"));

    // The programme on air and the later ones cannot be chosen.
    clickRow(dialog, 1);
    clickRow(dialog, 3);
    // Clicks on the programme on air and on a later one must do nothing, so the list is still
    // open.
    EXPECT_TRUE(nav.dialog && nav.dialog->isVisible());

    // A copy, so that it does not depend on what the session holds by the time the replay starts.
    const EpgItem past = view->session()->programme()[0];
    const QString address = epg::timeshiftUrl(live, past);
    // The server's hits are counted by path, so host and query are cut off.
    const std::string path = QUrl(address).path().toStdString();
    ASSERT_FALSE(address.isEmpty());
    // The live channel plays in the container the stream format asks for; the replay is always .ts.
    const std::string livePath = QUrl(player::streamUrl(view->session()->current(), settings->streamFormat())).path().toStdString();
    // Taken before the replay starts, as the base for seeing that the retry asked for the live
    // address again.
    const int liveBefore = engineHits(livePath);
    clickRow(dialog, 0);
    ASSERT_TRUE(waitUntil([&]() { return engineHits(path) >= 1; }, 10000)) << path;
    // Choosing a programme closes the list. Either outcome will do: the dialog already deleted, or
    // merely hidden.
    EXPECT_TRUE(nav.dialog.isNull() || !nav.dialog->isVisible());
    // The replay is played without becoming the channel's address; the retry below relies on that.
    EXPECT_EQ(view->session()->current().url(), live) << "the channel stays current";
    EXPECT_TRUE(nowLine(view).startsWith(QStringLiteral("● Programme 2 on 1"))) << "the live programme stays";

    // A retry (here "Try again") opens the live address, not the replay.
    const int replayHits = engineHits(path);
    int starts = 0;
    // Connected once the replay has been requested, to wait until the engine really starts a file
    // after the retry and not just until the server is asked.
    QObject::connect(view->session()->engine(), &MpvEngine::fileStarted, [&]() { ++starts; });
    view->errorOverlay()->tryAgainButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return engineHits(livePath) > liveBefore && starts >= 1; }, 10000));
    // The count must be unchanged: the retry asked for the live address and did not request the
    // replay again.
    EXPECT_EQ(engineHits(path), replayHits);
}

// A replay that hangs without an engine error is caught by the watchdog, though the channel played.
TEST_F(PlayerEpgTest, WatchdogGuardsACatchupThatHangs) {
    // A live address of the catalogue's form that plays the test stream.
    fake::serveMediaDirectory(server, "/live/alice/secret", MediaClips::instance().dir());
    // The playlist is served a second time under the channel's id. The directory is served beside
    // it, so relative entries in the playlist resolve to the clip's files.
    const QString master = MediaClips::instance().dir() + QLatin1Char('/') + QLatin1String(fake::kHlsMaster);
    // `master` is captured by value because the handler runs later, when requests come in.
    server.get("/live/alice/secret/1001.m3u8", [master](const httplib::Request&, httplib::Response& res) {
        QFile file(master);
        file.open(QIODevice::ReadOnly);
        res.set_content(file.readAll().toStdString(), "application/vnd.apple.mpegurl");
    });
    const QString live = server.baseUrl() + QStringLiteral("/live/alice/secret/1001.ts");
    PlayerTimings t = fast();
    // Short limits for the watchdog and its probe, so the failure falls well within the 15 s
    // waited below.
    t.stallMs = 4000;
    t.probeTimeoutMs = 500;
    PlayerView* view = openChannel(epgChannel(0, "1001", live), t);
    // The live stream has to play first: the point is that having played once must not switch the
    // guard off for the replay.
    ASSERT_TRUE(waitPlaying(view));
    ASSERT_TRUE(waitUntil([&]() { return view->session()->programme().size() == 4; }));
    const EpgItem past = view->session()->programme()[0];
    // Only the replay's path hangs, so the live stream is untouched and the silence can come from
    // nothing but the catch-up.
    server.setFault(QUrl(epg::timeshiftUrl(live, past)).path().toStdString(), fake::Fault::of(fake::Fault::Kind::Hang));
    ASSERT_TRUE(view->session()->playCatchup(past));
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 15000));
    // The viewer reads the "did not start" message worded for a channel, as the entry is still of
    // the live kind.
    EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::didNotStart, Kind::live, Strings::of()));
    server.clearFaults();
}

// A playlist channel replays from the archive its own catch-up statement names, whether the viewer
// picks the programme in the list or the player is opened for it (the guide); a programme ahead has
// no archive, and the channel plays live.
TEST_F(PlayerEpgTest, APlaylistChannelReplaysFromItsOwnArchive) {
    EntryFields fields;
    fields.url = server.baseUrl() + QStringLiteral("/ch0/") + QLatin1String(fake::kHlsMaster);
    fields.streamId = QStringLiteral("1001");
    // pack() turns the catch-up statement into the one string that an entry carries in its fields.
    fields.catchup = m3u::Catchup{QStringLiteral("shift"), QStringLiteral("2"), QString()}.pack();
    const Entry channel(Kind::live, QStringLiteral("Channel 1"), {}, fields);
    const std::string path = "/ch0/" + std::string(fake::kHlsMaster);
    // Live and replay share one path here, so they are told apart by the query: a replay carries
    // `utc` with the programme's start in seconds. Requests without it, or with another start, are
    // not counted.
    const auto replays = [&](qint64 start) {
        int n = 0;
        for (const fake::RecordedRequest& r : server.requests()) {
            const auto utc = r.params.find("utc");
            n += r.path == path && utc != r.params.end() && utc->second == std::to_string(start);
        }
        return n;
    };

    PlayerView* view = openChannel(channel);
    ASSERT_TRUE(waitUntil([&]() { return view->session()->programme().size() == 4; }));
    const EpgItem past = view->session()->programme()[0];
    // The second programme is on air, so the fourth, index 3, lies ahead and has no archive yet.
    const EpgItem later = view->session()->programme()[3];
    ASSERT_TRUE(view->session()->playCatchup(past));
    ASSERT_TRUE(waitUntil([&]() { return replays(past.start) >= 1; }, 10000));
    // A programme ahead is refused by the return value, where the ended one above was accepted.
    EXPECT_FALSE(view->session()->playCatchup(later));
    view->closePlayer();

    PlayerRequest request;
    request.entry = channel;
    // The second way in: the programme is part of the request, so the page has to start the replay
    // by itself, with no call to playCatchup.
    request.catchup = past;
    openWith(std::move(request));
    ASSERT_TRUE(waitUntil([&]() { return replays(past.start) >= 2; }, 10000));

    // Live requests are the hits on the path less the replays among them: 5 hits with 2 replays
    // would leave 3. The wait below looks for that number to grow.
    const int liveBefore = engineHits(path) - replays(past.start);
    PlayerRequest ahead;
    ahead.entry = channel;
    ahead.catchup = later;
    openWith(std::move(ahead));
    ASSERT_TRUE(waitUntil([&]() { return engineHits(path) - replays(past.start) > liveBefore; }, 10000));
    // No request carried the later start, so the page went live without first trying for an
    // archive.
    EXPECT_EQ(replays(later.start), 0);
}

TEST_F(PlayerEpgTest, WithoutProgrammeOrCatchupAddress) {
    // No stream id: nothing is pulled and the list says so.
    PlayerView* view = openChannel(epgChannel(0, QString()));
    // The guide button opens the list even without a programme; the dialog then carries a label in
    // place of rows.
    CatchupDialog* dialog = catchup(view);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->emptyLabel(), nullptr);
    EXPECT_EQ(dialog->emptyLabel()->text(), QStringLiteral("No EPG available for this channel."));
    dialog->reject();
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog.isNull() || !nav.dialog->isVisible(); }));
    EXPECT_EQ(nowLine(view), QString());
    // Without an id the provider must not be asked at all, not even with an empty one.
    EXPECT_EQ(pulls(""), 0);

    // A programme but an address that is not of the live form: a message, and the channel plays on.
    nav.dialog = nullptr;
    // This channel has a programme, but its address begins with /ch1/ and not /live/, so no replay
    // address can be made from it.
    PlayerView* other = openChannel(epgChannel(1, "1003"));
    ASSERT_TRUE(waitUntil([&]() { return other->session()->programme().size() == 4; }));
    CatchupDialog* list = catchup(other);
    ASSERT_NE(list, nullptr);
    // Row 0 has ended and can therefore be chosen; the refusal comes from the address and not from
    // the row.
    clickRow(list, 0);
    ASSERT_TRUE(waitUntil([&]() { return !nav.snacks.isEmpty(); }));
    EXPECT_EQ(nav.snacks.last(), QStringLiteral("This programme can’t be played (no catch-up available)."));
    // The failed choice is told in a message alone; the page must not turn to its error state.
    EXPECT_TRUE(other->session()->errorText().isEmpty());
}

TEST_F(PlayerEpgTest, InfoDialogShowsQualityDurationAndTheDescriptionWhenItArrives) {
    // Delays the answer by 1.5 s, so the dialog can be opened and read while the description is
    // still loading.
    provider->setActionFault("get_vod_info", fake::Fault::delay(1500));
    EntryFields fields;
    fields.url = mp4Address(server);
    fields.streamId = QStringLiteral("2001");
    PlayerView* view = openChannel(Entry(Kind::movie, QStringLiteral("Demo Film 1"), {}, fields));
    // Opened at once: no picture yet, and the description is on its way.
    view->controls()->infoButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog != nullptr; }));
    auto* dialog = qobject_cast<InfoDialog*>(nav.dialog.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Demo Film 1"));
    // Without a picture the height is unknown and there is no length, so the duration chip is left
    // out and not shown as zero.
    EXPECT_EQ(dialog->chipTexts(), QStringList{QStringLiteral("Quality: Unknown")});
    // The description's text is read through the label's accessible name, here and in the other
    // dialog tests.
    EXPECT_EQ(dialog->descriptionLabel()->accessibleName(), QStringLiteral("Loading…"));
    // The text arrives in the open dialog.
    ASSERT_TRUE(waitUntil([&]() { return dialog->descriptionLabel()->accessibleName() != QStringLiteral("Loading…"); }));
    EXPECT_EQ(dialog->descriptionLabel()->accessibleName(), QStringLiteral("The story of demo film 1."));
    dialog->reject();
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog.isNull() || !nav.dialog->isVisible(); }));

    // Once it plays: the quality and the length, taken as the dialog opens.
    ASSERT_TRUE(waitPlaying(view));
    // Forgets the first dialog, otherwise the wait below could end on the old one.
    nav.dialog = nullptr;
    view->controls()->infoButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog != nullptr; }));
    auto* again = qobject_cast<InfoDialog*>(nav.dialog.data());
    ASSERT_NE(again, nullptr);
    const QStringList chips = again->chipTexts();
    // Now there are two, quality first. The expected texts are built from what the session
    // reports, so the test does not depend on the clip's exact size and length.
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0], QStringLiteral("Quality: ") + player::qualityLabel(view->session()->videoHeight()));
    EXPECT_EQ(chips[1], QStringLiteral("Duration: ") + player::fmt(view->session()->duration()));
    // The text is there as soon as the dialog opens, since the session has kept it from the first
    // time.
    EXPECT_EQ(again->descriptionLabel()->accessibleName(), QStringLiteral("The story of demo film 1."));
}

TEST_F(PlayerEpgTest, InfoDialogWithoutDescriptionOrPicture) {
    EntryFields fields;
    // An address with no film behind it, and no stream id either, so there is neither a picture
    // nor anything to look a description up by.
    fields.url = server.baseUrl() + QStringLiteral("/never/film.mp4");
    PlayerView* view = openChannel(Entry(Kind::movie, QStringLiteral("No Id Film"), {}, fields));
    // With nothing to look up, the state still has to reach `ready`; otherwise the dialog would go
    // on showing "Loading…".
    ASSERT_TRUE(waitUntil(
        [&]() { return view->session()->descriptionState() == PlaybackSession::Description::ready; }));
    view->controls()->infoButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog != nullptr; }));
    auto* dialog = qobject_cast<InfoDialog*>(nav.dialog.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->chipTexts(), QStringList{QStringLiteral("Quality: Unknown")});
    EXPECT_EQ(dialog->descriptionLabel()->accessibleName(), QStringLiteral("No description available."));
}

// A viewer who changes the language while a film has failed and its information is open reads the
// bars, the error and the dialog in the new language at once, and back again.
TEST_F(PlayerEpgTest, ALanguageChangeReachesTheBarsTheErrorAndAnOpenDialog) {
    EntryFields fields;
    fields.url = server.baseUrl() + QStringLiteral("/never/film.mp4");
    PlayerView* view = openChannel(Entry(Kind::movie, QStringLiteral("No Id Film"), {}, fields));
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 20000));
    view->controls()->infoButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog != nullptr; }));
    auto* dialog = qobject_cast<InfoDialog*>(nav.dialog.data());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil(
        [&]() { return dialog->descriptionLabel()->accessibleName() == QStringLiteral("No description available."); }));
    // Kept for comparison: the message must differ from it in the other languages and equal it
    // again in English.
    const QString englishError = view->errorOverlay()->message();
    EXPECT_TRUE(englishError.startsWith(QStringLiteral("This "))) << englishError.toStdString();

    // What one language is expected to show, as UTF-8 text, except for the language code.
    struct Shown {
        const char* lang;
        const char* info;
        const char* fullscreen;
        const char* chip;
        const char* description;
        const char* tryAgain;
    };
    // English stands last, so the final round checks the way back and leaves the application in
    // English.
    const Shown table[] = {
        {"ar", "معلومات", "ملء الشاشة", "الجودة: غير معروفة", "لا يتوفر وصف.", "حاول مرة أخرى"},
        {"de", "Informationen", "Vollbild", "Qualität: Unbekannt", "Keine Beschreibung verfügbar.", "Erneut versuchen"},
        {"en", "Info", "Full screen", "Quality: Unknown", "No description available.", "Try again"},
    };
    for (const Shown& shown : table) {
        // Adds the language to the message of a check that fails in this round.
        SCOPED_TRACE(shown.lang);
        applyLanguage(QString::fromLatin1(shown.lang));
        PlayerControls* controls = view->controls();
        EXPECT_EQ(controls->infoButton()->accessibleName(), QString::fromUtf8(shown.info));
        EXPECT_EQ(controls->infoButton()->toolTip(), QString::fromUtf8(shown.info));
        EXPECT_EQ(controls->fullscreenButton()->accessibleName(), QString::fromUtf8(shown.fullscreen));
        // The overlay must show the session's present text, so the message has to be worded anew
        // and not kept from the moment of failure.
        EXPECT_EQ(view->errorOverlay()->message(), view->session()->errorText());
        // Both sides are yes or no: the message equals the English one exactly when the language
        // is English.
        EXPECT_EQ(view->errorOverlay()->message() == englishError, QLatin1String(shown.lang) == "en");
        EXPECT_EQ(view->errorOverlay()->tryAgainButton()->text(), QString::fromUtf8(shown.tryAgain));
        // The same dialog object as before, never reopened, so its texts have to change in place.
        EXPECT_EQ(dialog->chipTexts(), QStringList{QString::fromUtf8(shown.chip)});
        EXPECT_EQ(dialog->descriptionLabel()->accessibleName(), QString::fromUtf8(shown.description));
    }
}

// The two dialogs with long texts, left to right and right to left.
TEST_F(PlayerEpgTest, DialogLayoutsHold) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // One programme that has ended, one on air and one ahead, with times relative to `now`. The
    // last has an end of 0, so the list must also cope with a programme of unknown end.
    const QList<EpgItem> items{{QStringLiteral("An evening of very long programme titles that never seem to end at all"),
                                now - 7200, now - 3600, {}, {}},
                               {QStringLiteral("Now"), now - 60, now + 600, {}, {}},
                               {QStringLiteral("Later"), now + 600, 0, {}, {}}};
    const QString longName = QStringLiteral("A channel whose name is far too long for one line of any dialog title");
    // Arabic runs right to left, so the same long texts are laid out from both sides.
    for (const QString lang : {"en", "ar"}) {
        applyLanguage(lang);
        CatchupDialog list(longName, items, now);
        // Each dialog gets the size it asks for itself, so the limits checked below are met by its
        // own size hint and not forced by the test.
        list.resize(list.sizeHint());
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QStringList problems = layout_check::check(&list, {false});
        EXPECT_TRUE(problems.isEmpty()) << lang.toStdString() << ":\n  " << problems.join("\n  ").toStdString();
        EXPECT_LE(list.width(), 520);
        EXPECT_LE(list.height(), 560);

        // A height of 2160 reads as "4K", and 7325 s is 2 x 3600 + 2 x 60 + 5, so "2:02:05".
        InfoDialog info(longName, 2160, 7325, true);
        info.setDescription(QStringLiteral("A plot that goes on for a while, so that it wraps over several lines of "
                                           "the dialog and shows its line height.\nA second paragraph."));
        info.resize(info.sizeHint());
        info.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
        problems = layout_check::check(&info, {false});
        EXPECT_TRUE(problems.isEmpty()) << lang.toStdString() << ":\n  " << problems.join("\n  ").toStdString();
        EXPECT_LE(info.width(), 460);
        const QStringList chips = lang == "ar" ? QStringList{"الجودة: 4K", "المدة: 2:02:05"}
                                               : QStringList{"Quality: 4K", "Duration: 2:02:05"};
        EXPECT_EQ(info.chipTexts(), chips);
    }
    // The language outlives the test, so English is put back.
    applyLanguage("en");
}

} // namespace

// The programme list and the information dialog follow a change of language in place and keep no
// English; the channel's name, the titles and the plot stay as they come.
TEST_F(PlayerEpgTest, DialogsKeepNoEnglish) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Made-up words, so that a title cannot be taken for English text that was left untranslated.
    const QList<EpgItem> items{{QStringLiteral("Zearlier"), now - 7200, now - 3600, {}, {}},
                               {QStringLiteral("Znow"), now - 60, now + 600, {}, {}},
                               {QStringLiteral("Zlater"), now + 600, 0, {}, {}}};
    // The texts that come from outside and may stay the same after a switch; other English found
    // in the dialogs counts as a problem.
    const QStringList names = {"Zchannel", "Zearlier", "Znow", "Zlater", "Zplot"};
    // Lets events queued by the change of language run before the texts are read.
    const auto settle = [&]() { QCoreApplication::processEvents(); };
    CatchupDialog list(QStringLiteral("Zchannel"), items, now);
    list.resize(list.sizeHint());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The dialog stays open through the switch, so what is tested is the change of its texts in
    // place and not a freshly built dialog.
    QStringList problems = visible_texts::englishAfterSwitch(&list, names, applyLanguage, settle);
    EXPECT_TRUE(problems.isEmpty()) << "programme list:\n  " << problems.join("\n  ").toStdString();

    InfoDialog info(QStringLiteral("Zchannel"), 2160, 7325, true);
    // Sets a plot from outside, so the description shows a text on the allowed list and not the
    // application's own placeholder.
    info.setDescription(QStringLiteral("Zplot"));
    info.resize(info.sizeHint());
    info.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
    problems = visible_texts::englishAfterSwitch(&info, names, applyLanguage, settle);
    EXPECT_TRUE(problems.isEmpty()) << "information:\n  " << problems.join("\n  ").toStdString();
}
