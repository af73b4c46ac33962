// The TV guide against the fake provider: what is fetched and when, what each row shows, searching,
// filtering and playing, driven as a viewer would.
#include "app_world.h"
#include "core/state/app_state.h"
#include "fake_navigator.h"
#include "settle.h"
#include "layout_check.h"
#include "visible_texts.h"
#include "theme/app_theme.h"
#include "theme/app_language.h"
#include "views/guide_list.h"
#include "views/guide_timeline.h"
#include "views/guide_view.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace testing_support;

namespace {

// Takes the array branch for an array and toObject() for everything else, so a plain string or
// number would come out as an empty object rather than as its own text.
std::string json(const QJsonValue& value) {
    return (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// A programme list answer: each item {title, start, end} in Unix seconds.
std::string listings(std::initializer_list<std::tuple<const char*, qint64, qint64>> items) {
    // Times go in as decimal strings, not JSON numbers. An end of 0 is written as "0", which
    // stands for a programme with no known end, and an empty item list still gives an object with
    // an empty "epg_listings" array.
    QJsonArray list;
    for (const auto& [title, start, end] : items)
        list.append(QJsonObject{{"title", QString::fromUtf8(title)},
                                {"start_timestamp", QString::number(start)},
                                {"stop_timestamp", QString::number(end)}});
    return json(QJsonObject{{"epg_listings", list}});
}

// Fixture for the guide tests. signIn() opens the world and loads the live list, open() builds the
// screen over that state, and the remaining helpers read the channel model or act on the widgets.
// What the screen plays ends up in `nav`, and what it fetches is read back from the fake provider.
class GuideViewTest : public AppWorld {
protected:
    // The expected texts below are English literals, so the language is set before a test builds
    // its screen.
    void SetUp() override {
        applyLanguage("en");
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
    }
    // The order matters: the view holds plain pointers to the state and settings, so it goes
    // before closeWorld(). Held guide answers are let go before the world closes, and the null
    // check covers a test that ends without a provider.
    void TearDown() override {
        view.reset();
        if (provider)
            provider->holdShortEpg(false);
        closeWorld();
    }

    // A signed-in account whose live list is the given names (stream ids 1001, 1002, … in order), or
    // the generated catalogue of `count` channels when no names are given.
    void signIn(int count, const QStringList& names = {}) {
        // The generated catalogue is opened even when names are given, in which case the callers
        // pass a count of 0 and the live list answer is replaced below, before the sign-in asks
        // for it.
        openWorld("alice", "secret", count, 2, 1, 0);
        if (!names.isEmpty()) {
            QJsonArray channels;
            for (int i = 0; i < names.size(); ++i)
                channels.append(QJsonObject{{"name", names[i]}, {"stream_id", 1001 + i}, {"category_id", "1"}});
            provider->setAnswer("get_live_streams", json(channels));
        }
        // Built here rather than in SetUp because it takes the settings, store and secret that
        // openWorld() prepares for this account.
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        state->providerTimeoutMs = 5000;
        state->providerListTimeoutMs = 5000;
        await(state->loginAndLoad(server.baseUrl(), "secret", "alice"));
        // Waits for both the general loading flag and the list of sections still loading to clear,
        // so that the size check below and the screen opened next see a complete live list.
        ASSERT_TRUE(waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 10000));
        ASSERT_EQ(state->library().live().size(), names.isEmpty() ? count : names.size());
    }
    // Builds the new screen before the one in `view` is destroyed. A test that wants the old
    // screen gone first resets `view` itself.
    GuideView& open(QSize size = {1280, 800}) {
        view = std::make_unique<GuideView>(state.get(), settings.get(), &nav);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Counts rows of the filtered model, whether or not they are scrolled into sight, so it
    // follows the search and the hide filter.
    int shown() const { return view->channels()->rowCount(); }
    QStringList names() const {
        QStringList out;
        for (int row = 0; row < shown(); ++row)
            out.append(view->channels()->entryAt(row).name());
        return out;
    }
    // Gives -1 for a channel the current search or filter leaves out, and the first match if two
    // channels share a name. The text helpers below therefore need the channel to be listed.
    int rowOf(const QString& name) const { return int(names().indexOf(name)); }
    QString programme(const QString& name) const { return view->channels()->programmeText(rowOf(name)); }
    // Both a programme and "No guide for this channel" count as an answer. The comparison is with
    // the English loading text, so it holds only while the language is English.
    bool answered(const QString& name) const {
        return programme(name) != QStringLiteral("Loading guide…");
    }
    // Maps a channel's place, counted from 1, to its stream id as the provider records it: id(3)
    // is "1003".
    static std::string id(int i) { return std::to_string(1000 + i); }
    // A running total of guide requests, including repeats for the same channel, which is what
    // lets the tests notice a second fetch.
    int requests() const { return int(provider->shortEpgRequests().size()); }
    // Types key by key, so the screen sees each partial text as it would from a viewer. An empty
    // text sends no keys and leaves just the clear().
    void typeSearch(const QString& text) {
        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), text);
    }

    FakeNavigator nav;
    std::unique_ptr<GuideView> view;
};

// Holds the provider's answers so that the queue can be watched one step at a time: four requests
// are out, six rows wait, and each release shows which row is taken next.
TEST_F(GuideViewTest, FourAtOnceThenTheNewestWaitingRowFirst) {
    signIn(10);
    provider->holdShortEpg(true);
    open({1280, 1200});
    ASSERT_EQ(view->list()->visibleRows(), std::make_pair(0, 9)) << "all ten rows are on screen";
    ASSERT_TRUE(waitUntil([&]() { return provider->shortEpgWaiting() == 4; }));
    // Gives a fifth request the time to turn up. Without the pause the checks could pass before a
    // broken limit had shown itself.
    spin(100);
    // Sorted because four requests sent together may reach the server in any order; which four
    // they are is what counts here.
    std::vector<std::string> first = provider->shortEpgRequests();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{id(1), id(2), id(3), id(4)}));
    EXPECT_EQ(view->fetchesInFlight(), 4);

    // Each answer frees one slot for the newest waiting row: the tenth first, the fifth last.
    const char* order[] = {"1010", "1009", "1008", "1007", "1006", "1005"};
    // One release per step. In step 0 the total goes from 4 to 5 and the latest request is "1010";
    // in step 5 it reaches 10 with "1005". Waiting for four held answers again before the next
    // step keeps the releases from overlapping.
    for (int step = 0; step < 6; ++step) {
        provider->releaseShortEpg(1);
        ASSERT_TRUE(waitUntil([&]() { return requests() == 5 + step; })) << "step " << step;
        EXPECT_EQ(provider->shortEpgRequests().back(), order[step]);
        ASSERT_TRUE(waitUntil([&]() { return provider->shortEpgWaiting() == 4; }));
    }
    // The last four answers are still held at this point. Releasing them must lead to no further
    // request, so the total stays at ten, one per channel.
    provider->releaseShortEpg(4);
    ASSERT_TRUE(waitUntil([&]() { return view->fetchesInFlight() == 0; }));
    EXPECT_EQ(requests(), 10);
    EXPECT_LE(provider->shortEpgPeak(), 4);
}

// Covers the four shapes a guide answer can take: past, current and next programmes, a current one
// without an end, an empty list, and a list holding only a future programme.
TEST_F(GuideViewTest, RowsShowNowNextTimesAndProgress) {
    // One clock reading serves both the answers and the expected texts, so the hours and minutes
    // agree even if a minute passes during the test.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    signIn(0, {"Timed", "Open End", "Nothing", "No Programme On"});
    provider->setDetail("get_short_epg", id(1),
                        listings({{"Earlier", now - 7200, now - 3600}, {"Match", now - 600, now + 1200},
                                  {"Studio", now + 1200, now + 3000}}));
    provider->setDetail("get_short_epg", id(2), listings({{"Night Loop", now - 60, 0}}));
    provider->setDetail("get_short_epg", id(3), listings({}));
    provider->setDetail("get_short_epg", id(4), listings({{"Tomorrow", now + 86400, now + 90000}}));
    open();
    // Counting started fetches as well matters, because nothing is in flight before the first
    // request goes out either.
    ASSERT_TRUE(waitUntil([&]() { return view->fetchesStarted() == 4 && view->fetchesInFlight() == 0; }));
    GuideChannelModel* model = view->channels();
    // The times are formatted in the local time zone, which keeps the expected text right wherever
    // the test runs.
    const QString match = QStringLiteral("Match  ·  ") + QDateTime::fromSecsSinceEpoch(now - 600).toString("HH:mm") +
                          QStringLiteral("–") + QDateTime::fromSecsSinceEpoch(now + 1200).toString("HH:mm");
    EXPECT_EQ(model->programmeText(0), match);
    // "Match" began 600 seconds ago and lasts 1800, so a third has passed. The tolerance of 0.01
    // is 18 seconds of that programme, which absorbs the time the test itself takes.
    EXPECT_NEAR(model->progressOf(0), 600.0 / 1800.0, 0.01);
    // "Earlier" ended an hour ago and is passed over; "Studio" starts at the second "Match" ends.
    EXPECT_EQ(model->nextText(0), QStringLiteral("Next: Studio"));
    // Started with end 0: no times, no bar.
    EXPECT_EQ(model->programmeText(1), QStringLiteral("Night Loop"));
    // -1 says there is no progress to draw, as distinct from 0 for a programme that has just
    // begun.
    EXPECT_EQ(model->progressOf(1), -1);
    EXPECT_EQ(model->nextText(1), QString());
    EXPECT_EQ(model->programmeText(2), QStringLiteral("No guide for this channel"));
    // Tomorrow's programme was received, yet a row without a current programme reads the same as
    // one whose guide is empty.
    EXPECT_EQ(model->programmeText(3), QStringLiteral("No guide for this channel"));
    EXPECT_EQ(model->nextText(3), QString()) << "no next line without a current programme";
    // Channel numbers count from 1, so the row with index 2 is number 3.
    EXPECT_EQ(model->data(model->index(2), GuideChannelModel::numberRole).toInt(), 3);
}

// Runs one screen through a table of searches, with and without programme titles. Matching ignores
// case and outer spaces. With titles on, "news" also finds "Movies 24" through a programme that
// starts ten minutes from now, so the search is not limited to what is on at the moment.
TEST_F(GuideViewTest, SearchTable) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    signIn(0, {"World News HD", "Sport One", "Kids Zone", "Movies 24"});
    provider->setDetail("get_short_epg", id(2), listings({{"Evening News", now - 60, now + 600}}));
    provider->setDetail("get_short_epg", id(3), listings({{"Cartoons", now - 60, now + 600}}));
    provider->setDetail("get_short_epg", id(4), listings({{"Later News", now + 600, now + 1200}}));
    open({1280, 300});
    struct Case {
        const char* typed;
        bool programmes;
        QStringList shown;
    } cases[] = {
        {"NEWS", false, {"World News HD"}},
        {"  kids ", false, {"Kids Zone"}},
        {"news", true, {"World News HD", "Sport One", "Movies 24"}},
        {"CARTOON", true, {"Kids Zone"}},
        {"weather", true, {}},
        {"", true, {"World News HD", "Sport One", "Kids Zone", "Movies 24"}},
    };
    for (const Case& c : cases) {
        // The chip toggles on a click and keeps its state from one case to the next, so it is
        // clicked only when the case needs the other setting.
        if (view->searchEpgChip()->isChecked() != c.programmes)
            view->searchEpgChip()->click();
        typeSearch(QString::fromUtf8(c.typed));
        // Programme titles that arrive later join the results on the next redraw.
        EXPECT_TRUE(waitUntil([&]() { return names() == c.shown; })) << c.typed << ": " << names().join(", ").toStdString();
        // The empty state exists exactly when the result is empty: of the cases above, "weather"
        // alone brings it up.
        EXPECT_EQ(view->emptyState() != nullptr, c.shown.isEmpty()) << c.typed;
    }
}

// The search leaves one channel at row 0, which still has to carry 17, its number in the full
// list, and not 1.
TEST_F(GuideViewTest, NumbersComeFromTheCataloguePosition) {
    signIn(20);
    open();
    typeSearch("demo channel 17");
    ASSERT_EQ(names(), QStringList{"Demo Channel 17"});
    EXPECT_EQ(view->channels()->data(view->channels()->index(0), GuideChannelModel::numberRole).toInt(), 17);
}

// Follows the filter from the moment no answer is known to the point where two of six channels
// have failed, then checks that a failure is remembered as firmly as a good answer.
TEST_F(GuideViewTest, HideNoEpgStartsEmptyAndFillsAsAnswersArrive) {
    signIn(6);
    // Channel 3 answers with an error page, channel 5 with a body that is not JSON.
    provider->setDetail("get_short_epg", id(3), "<html><body>502 Bad Gateway</body></html>");
    provider->setDetail("get_short_epg", id(5), "{\"epg_listings\": [");
    // Held before the screen opens, so the filter is switched on while no channel has an answer
    // yet.
    provider->holdShortEpg(true);
    open();
    view->hideNoEpgChip()->click();
    ASSERT_TRUE(view->hideNoEpgChip()->isChecked());
    EXPECT_NE(view->emptyState(), nullptr) << "nothing has a programme yet";
    EXPECT_EQ(view->emptyState()->title(), QStringLiteral("No channels"));
    provider->holdShortEpg(false);
    // Six channels less the two broken answers leaves four.
    ASSERT_TRUE(waitUntil([&]() { return shown() == 4 && view->fetchesInFlight() == 0; }));
    EXPECT_EQ(view->emptyState(), nullptr);
    EXPECT_EQ(names(), (QStringList{"Demo Channel 1", "Demo Channel 2", "Demo Channel 4", "Demo Channel 6"}));

    // The failed channels are known to have no guide: more redraws do not ask them again.
    const int asked = requests();
    // The broken answers were not retried: six channels, six requests.
    EXPECT_EQ(asked, 6);
    // Switches the filter off again. That brings channels 3 and 5 back into the list, which the
    // text checks at the end need in order to find their rows.
    view->hideNoEpgChip()->click();
    typeSearch("demo");
    typeSearch("");
    // An unwanted request would come a little later than the redraw that caused it, so the count
    // is compared after a pause.
    spin(200);
    EXPECT_EQ(requests(), asked);
    EXPECT_EQ(programme("Demo Channel 3"), QStringLiteral("No guide for this channel"));
    EXPECT_EQ(programme("Demo Channel 5"), QStringLiteral("No guide for this channel"));
}

// With the filter on, channels outside the visible rows have to be asked too, since a channel
// cannot be listed before its answer is known. All 450 must therefore arrive, and the redraws
// along the way must not forget who was asked.
TEST_F(GuideViewTest, FilterOnWithMoreThan400ChannelsAsksEachChannelOnce) {
    signIn(450);
    open();
    view->hideNoEpgChip()->click();
    // Each of the 450 answers comes through one of four slots, hence the long limit.
    ASSERT_TRUE(waitUntil([&]() { return shown() == 450; }, 60000));
    // Redraws keep coming (typing, the filter), and nothing is asked a second time.
    typeSearch("demo");
    view->searchEpgChip()->click();
    // The channel names do not contain this word; the generated programme titles do. The list
    // staying at 450 shows that the stored answers are still there to search.
    typeSearch("programme");
    spin(300);
    EXPECT_EQ(requests(), 450);
    EXPECT_EQ(shown(), 450);
    EXPECT_LE(provider->shortEpgPeak(), 4);
    std::vector<std::string> asked = provider->shortEpgRequests();
    std::sort(asked.begin(), asked.end());
    // After sorting, repeats would lie next to each other, and std::unique returns the end only if
    // it found none.
    EXPECT_EQ(std::unique(asked.begin(), asked.end()), asked.end()) << "every channel once";
}

// Checks both directions of the limit: a screen at rest fetches its visible rows and no others,
// and a jump to the end does not fetch what lies between.
TEST_F(GuideViewTest, OnlyRowsInSightAreFetched) {
    signIn(200);
    open({1280, 700});
    const auto [first, last] = view->list()->visibleRows();
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(waitUntil([&]() { return view->fetchesStarted() == last + 1 && view->fetchesInFlight() == 0; }));
    spin(100);
    EXPECT_EQ(view->fetchesStarted(), last + 1);
    // Guards the test itself. If the whole list of 200 counted as visible, the checks on what is
    // left unfetched would prove nothing.
    EXPECT_LT(last, 20);
    view->list()->verticalScrollBar()->setValue(view->list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&]() { return answered("Demo Channel 200"); }));
    EXPECT_FALSE(provider->shortEpgRequests().empty());
    // Room for two screenfuls and a row more. With last = 9 the first screen takes 10 fetches and
    // the bound is 22, so at most 21 pass, far below the 200 that fetching the skipped rows would
    // need.
    EXPECT_LT(view->fetchesStarted(), 2 * (last + 1) + 2) << "the rows scrolled past are not fetched";
    EXPECT_LE(provider->shortEpgPeak(), 4);
}

// Recent channels are kept as uids, newest first, and are looked up in the catalogue when shown.
// The test covers that lookup, the strip's visibility during a search, and what a click hands to
// the player.
TEST_F(GuideViewTest, RecentStripAndPlaying) {
    signIn(5);
    const EntryList& live = state->library().live();
    settings->pushRecentChannel(live[2].uid());
    settings->pushRecentChannel(QStringLiteral("http://gone.example/live/x/y/1.ts"));
    settings->pushRecentChannel(live[0].uid());
    open();
    RecentChannelModel* recent = view->recentModel();
    // Three uids were pushed and one of them matches no channel, so two cards remain, with the
    // last one pushed in front.
    ASSERT_EQ(recent->rowCount(), 2) << "uids not in the catalogue are skipped";
    EXPECT_EQ(recent->entryAt(0).name(), "Demo Channel 1");
    EXPECT_EQ(recent->entryAt(1).name(), "Demo Channel 3");
    EXPECT_TRUE(view->recentStrip()->isVisible());
    EXPECT_TRUE(view->recentLabel()->isVisible());
    EXPECT_EQ(view->recentLabel()->text(), QStringLiteral("Recent channels"));

    typeSearch("x");
    EXPECT_FALSE(view->recentStrip()->isVisible()) << "hidden while a search text is entered";
    typeSearch("");
    EXPECT_TRUE(view->recentStrip()->isVisible());

    // A click on a recent card and one on a row: the player opens on that channel alone.
    QTest::mouseClick(view->recentStrip()->viewport(), Qt::LeftButton, {},
                      view->recentStrip()->visualRect(recent->index(1)).center());
    // Row index 3 is "Demo Channel 4", a channel not yet in the strip, which the last part of the
    // test relies on.
    const QRect row = view->list()->visualRect(view->channels()->index(3));
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(nav.players.size(), 2);
    EXPECT_EQ(nav.players[0].entry.name(), "Demo Channel 3");
    EXPECT_EQ(nav.players[1].entry.name(), "Demo Channel 4");
    EXPECT_EQ(nav.players[1].resumeMs, 0);
    EXPECT_TRUE(nav.players[1].channels.isEmpty()) << "a player opened from the guide does not zap";

    // The channel the player opens leads the strip, without anything reloading the screen.
    settings->pushRecentChannel(live[3].uid());
    // Read straight after the push with no waiting, so the model has to update within the settings
    // call.
    ASSERT_EQ(recent->rowCount(), 3);
    EXPECT_EQ(recent->entryAt(0).name(), "Demo Channel 4");
}

TEST_F(GuideViewTest, EnterOnAFocusedRowPlaysIt) {
    signIn(3);
    open();
    view->list()->setFocus();
    // The current row is set by hand because focus alone does not say which row Enter should play.
    view->list()->setCurrentIndex(view->channels()->index(1));
    QTest::keyClick(view->list(), Qt::Key_Return);
    ASSERT_EQ(nav.players.size(), 1);
    EXPECT_EQ(nav.players[0].entry.name(), "Demo Channel 2");
}

// A style that activates an item on a single click sends `activated` beside `clicked` for the same
// press; either way, and for a double click, the player opens once per gesture.
TEST_F(GuideViewTest, OnePressOpensThePlayerOnce) {
    // Changes one style hint and passes the others to the base style, so the list behaves as on a
    // platform where a single click activates an item.
    class SingleClickStyle : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* answer) const override {
            if (hint == SH_ItemView_ActivateItemOnSingleClick)
                return 1;
            return QProxyStyle::styleHint(hint, option, widget, answer);
        }
    };
    signIn(4);
    // Puts one card in the recent strip, so that index 0 exists there as well as in the list.
    settings->pushRecentChannel(state->library().live()[1].uid());
    open();
    SingleClickStyle singleClick;
    struct Case {
        const char* what;
        bool singleClickStyle;
        bool doubleClick;
    };
    for (const Case& c :
         {Case{"click", false, false}, Case{"click, single-click style", true, false},
          Case{"double click", false, true}, Case{"double click, single-click style", true, true}}) {
        for (GuideListView* strip : {view->list(), view->recentStrip()}) {
            // setStyle() does not take ownership, and a null style returns the widget to the
            // application's own.
            strip->setStyle(c.singleClickStyle ? static_cast<QStyle*>(&singleClick) : nullptr);
            // Cleared before each gesture, so the count below belongs to that gesture alone.
            nav.players.clear();
            const QPoint at = strip->visualRect(strip->model()->index(0, 0)).center();
            QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, at);
            // The click above is the first half of the double click and has already opened the
            // player; the second half must add nothing.
            if (c.doubleClick) {
                // The second press of a double click: press, double-click event, release.
                QTest::mousePress(strip->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(strip->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(strip->viewport(), Qt::LeftButton, {}, at);
            }
            EXPECT_EQ(nav.players.size(), 1)
                << c.what << (strip == view->list() ? " on a row" : " on a recent card");
        }
    }
    // The local style ends with this test while the view lives on until TearDown, so the widgets
    // must let go of it here.
    view->list()->setStyle(nullptr);
    view->recentStrip()->setStyle(nullptr);
}

TEST_F(GuideViewTest, AnswersAfterTheScreenClosedAreDropped) {
    signIn(4);
    provider->holdShortEpg(true);
    open();
    ASSERT_TRUE(waitUntil([&]() { return provider->shortEpgWaiting() == 4; }));
    // Destroys the screen while four of its requests are still unanswered.
    view.reset();
    provider->holdShortEpg(false);
    // The four late answers go out and reach the client after the screen that asked is gone.
    ASSERT_TRUE(waitUntil([&]() { return provider->shortEpgInFlight() == 0 && provider->shortEpgWaiting() == 0; }));
    // Four channels, four requests: closing the screen and releasing the answers started nothing
    // new.
    EXPECT_EQ(provider->shortEpgRequests().size(), 4u);
    // Runs whatever the late answers queued now, inside the test, so that a callback still
    // reaching for the closed screen would show up here.
    drainPostedEvents();
}

// The guide with its recent strip, in the four languages at the room the shell gives a section in a
// 900×600, 1280×800 and 1920×1080 window; and its empty state.
TEST_F(GuideViewTest, LayoutHoldsInEveryLanguageAndSize) {
    signIn(30);
    const EntryList& live = state->library().live();
    for (int i : {4, 1, 9})
        settings->pushRecentChannel(live[i].uid());
    open();
    // The first condition keeps the wait from ending before fetching has begun, when nothing is in
    // flight yet.
    ASSERT_TRUE(waitUntil([&]() { return view->fetchesStarted() > 0 && view->fetchesInFlight() == 0; }));
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    // Each area is the window less 248 in width and 38 in height: 900×600 becomes 652×562.
    const QList<QSize> areas = {{652, 562}, {1032, 762}, {1672, 1042}};
    for (const QString lang : {"en", "fr", "de", "ar"}) {
        // Applied to the open screen, so the check covers texts changed in place, Arabic with its
        // right-to-left layout included, and not a screen built fresh in that language.
        applyLanguage(lang);
        for (const QSize& area : areas) {
            view->resize(area);
            // Lets the resize and relayout events run before positions are measured.
            spin(30);
            const QStringList problems = layout_check::check(view.get());
            EXPECT_TRUE(problems.isEmpty()) << lang.toStdString() << " at " << area.width() << "x" << area.height()
                                            << ":\n  " << problems.join("\n  ").toStdString();
        }
    }
    applyLanguage("en");
    typeSearch("nothing like this");
    ASSERT_NE(view->emptyState(), nullptr);
    const QStringList problems = layout_check::check(view.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
}

// The header's switch shows the timeline in place of the list, over the same filtered channels, and
// the choice holds for the next guide screen.
TEST_F(GuideViewTest, TheTimelineSwitchIsRememberedAndTheSearchApplies) {
    signIn(0, {"World News HD", "Sports One", "Evening News", "Kids"});
    open();
    ASSERT_FALSE(view->timeline()->isVisible());
    QTest::mouseClick(view->timelineChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&]() { return view->timeline()->isVisible(); }));
    EXPECT_FALSE(view->list()->isVisible());
    EXPECT_FALSE(view->recentStrip()->isVisible());
    EXPECT_TRUE(settings->guideTimeline());
    EXPECT_EQ(view->timeline()->rowCount(), 4);
    typeSearch("news");
    // "World News HD" and "Evening News" remain, in catalogue order, which puts the latter at
    // index 1.
    EXPECT_EQ(view->timeline()->rowCount(), 2);
    EXPECT_EQ(view->timeline()->channelAt(1).name(), QStringLiteral("Evening News"));

    // The account's addresses can replay: the days go a week back, today chosen.
    EXPECT_EQ(view->dayBox()->count(), 15);
    EXPECT_EQ(view->dayBox()->currentText(), QStringLiteral("Today"));

    // The second screen shares nothing with the first but the state and settings, so its choice of
    // the timeline can come only from the stored setting.
    view.reset();
    open();
    EXPECT_TRUE(view->timelineChip()->isChecked());
    EXPECT_TRUE(view->timeline()->isVisible());
    // Enter on a channel without a guide plays it, as the list would.
    view->timeline()->setFocus();
    QTest::keyClick(view->timeline(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return !nav.players.isEmpty(); }));
    EXPECT_EQ(nav.players[0].entry.name(), QStringLiteral("World News HD"));
    // No catch-up data means the channel opens live and not as a replay.
    EXPECT_FALSE(nav.players[0].catchup.has_value());
}

// The timeline with its jumps, in the four languages at the sizes the shell gives a section.
TEST_F(GuideViewTest, TimelineLayoutHoldsInEveryLanguageAndSize) {
    signIn(30);
    // Set before the screen is built, so it starts on the timeline without a click on the switch.
    settings->setGuideTimeline(true);
    open();
    ASSERT_TRUE(waitUntil([&]() { return view->timeline()->loadsStarted() > 0 && view->timeline()->loadsInFlight() == 0; }));
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    const QList<QSize> areas = {{652, 562}, {1032, 762}, {1672, 1042}};
    for (const QString lang : {"en", "fr", "de", "ar"}) {
        applyLanguage(lang);
        for (const QSize& area : areas) {
            view->resize(area);
            spin(30);
            const QStringList problems = layout_check::check(view.get());
            EXPECT_TRUE(problems.isEmpty()) << lang.toStdString() << " at " << area.width() << "x" << area.height()
                                            << ":\n  " << problems.join("\n  ").toStdString();
        }
    }
    applyLanguage("en");
}

// The guide, its recent strip and its empty state follow a change of language in place and keep no
// English; channel names, categories and programme titles stay as they come.
TEST_F(GuideViewTest, NoEnglishLeftAfterAChangeOfLanguage) {
    signIn(12);
    for (int i : {4, 1, 9})
        settings->pushRecentChannel(state->library().live()[i].uid());
    open();
    ASSERT_TRUE(waitUntil([&]() { return view->fetchesStarted() > 0 && view->fetchesInFlight() == 0; }));
    // Texts that may stay in English: what the library holds and what the provider generates for
    // the same twelve channels.
    const QStringList names = visible_texts::namesOf(state->library()) + visible_texts::generatedProviderNames(12);
    const auto check = [&](const char* what) {
        // The helper is handed applyLanguage to switch with and a short pause to call, so the open
        // screen is examined after it has settled.
        const QStringList problems =
            visible_texts::englishAfterSwitch(view.get(), names, applyLanguage, [&]() { spin(30); });
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join("\n  ").toStdString();
    };
    check("the guide");
    typeSearch("zzzz");
    ASSERT_NE(view->emptyState(), nullptr);
    check("the empty guide");
}

} // namespace
