// The guide's timeline on its own, over a small fixed guide read through a recording loader: what is
// read and when, moving by keys and pointer, what Enter does with past, current and later programmes,
// and the time axis right to left.
#include "settle.h"
#include "test_env.h"
#include "theme/app_language.h"
#include "theme/app_theme.h"
#include "views/guide_timeline.h"

#include <QApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The tests drive a real GuideTimeline widget through keys, mouse, wheel and jumps, then check its
// focus, its view and the signals it sends. The fixture supplies a fixed clock, a small fixed
// schedule and a loader that logs each request, so a test can tell both what is shown and what was
// asked for. Each test calls open() once, which fills the channels, shows the widget and waits for
// the first reading to settle. Values that shape the opening view, such as the time or the layout
// direction, are set before that call.
qint64 at(int hour, int minute) { return QDateTime(QDate(2026, 3, 7), QTime(hour, minute)).toSecsSinceEpoch(); }

EpgItem item(const char* title, qint64 start, qint64 end) {
    EpgItem e;
    e.title = QString::fromUtf8(title);
    e.start = start;
    e.end = end;
    return e;
}

Entry channel(int n) {
    EntryFields fields;
    fields.url = QStringLiteral("http://tv.example/live/u/p/%1.ts").arg(n);
    return Entry(Kind::live, QStringLiteral("Channel %1").arg(n), QString(), fields);
}

// One call of the loader: the channels it was asked for and the span of time in seconds since the
// epoch.
struct Read {
    QStringList channels;
    qint64 from = 0;
    qint64 to = 0;
};

class GuideTimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyLanguage("en");
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
    }
    // The widget goes first, while the state its callbacks use is still there. The layout
    // direction belongs to the whole application, so it is put back or the right-to-left test
    // would affect later ones.
    void TearDown() override {
        view.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        drainPostedEvents();
    }

    // Channel 1: Early 19:00–20:00, Evening 20:00–21:00, Late 21:00–22:30. Channel 2: Half 19:30–20:30,
    // Short 20:30–21:00. Channel 3 has no programmes. The others repeat channel 1's schedule.
    QList<EpgItem> schedule(const QString& name) const {
        if (name == QStringLiteral("Channel 2"))
            return {item("Half", at(19, 30), at(20, 30)), item("Short", at(20, 30), at(21, 0))};
        if (name == QStringLiteral("Channel 3"))
            return {};
        return {item("Early", at(19, 0), at(20, 0)), item("Evening", at(20, 0), at(21, 0)),
                item("Late", at(21, 0), at(22, 30))};
    }

    // Call this once per test, since live is appended to and not cleared.
    GuideTimeline& open(int channels, QSize size = {1000, 600}) {
        view = std::make_unique<GuideTimeline>([this](EntryList list, qint64 from, qint64 to) -> QCoro::Task<QList<QList<EpgItem>>> {
            Read read{{}, from, to};
            QList<QList<EpgItem>> out;
            for (const Entry& e : list) {
                read.channels.append(e.name());
                // A programme belongs to the row if it overlaps the span at all, so one that
                // crosses the edge of two spans is returned for both. One that ends exactly at the
                // start of the span is left out.
                QList<EpgItem> row;
                for (const EpgItem& p : schedule(e.name()))
                    if (p.end > from && p.start < to)
                        row.append(p);
                // An empty row is added too, which keeps the answer at one row per requested
                // channel in the same order.
                out.append(row);
            }
            reads.append(read);
            co_return out;
        });
        // The clock and the replay check read the fixture's members at each call, so a test can
        // change them after the widget is open.
        view->setClock([this]() { return now; });
        view->setDays(1, 1);
        view->setCanReplay([this](const Entry&, const EpgItem&) { return replays; });
        for (int i = 1; i <= channels; ++i)
            live.append(channel(i));
        // Row numbers are indexes into live and start at 0, while channel names start at 1: row 2
        // is Channel 3.
        QList<int> rows;
        for (int i = 0; i < channels; ++i)
            rows.append(i);
        view->setChannels(live, rows);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->setFocus();
        // Both conditions are needed, because the count in flight is also zero before the first
        // reading has begun.
        EXPECT_TRUE(waitUntil([&]() { return !reads.isEmpty() && view->loadsInFlight() == 0; }));
        return *view;
    }
    // No focused programme reads as an empty title, which is what the tests expect on Channel 3.
    QString focusedTitle() const {
        const std::optional<EpgItem> f = view->focused();
        return f ? f->title : QString();
    }
    // Repeats are kept: a channel read for two slices of time is listed twice.
    QStringList channelsRead() const {
        QStringList all;
        for (const Read& r : reads)
            all.append(r.channels);
        return all;
    }

    // At 20:10 the programme on air is Evening on Channel 1 and Half on Channel 2.
    qint64 now = at(20, 10);
    bool replays = true;
    EntryList live;
    QList<Read> reads;
    std::unique_ptr<GuideTimeline> view;
};

TEST_F(GuideTimelineTest, OnlyRowsInSightAreReadInBatchesAndNeverTwice) {
    GuideTimeline& t = open(400);
    const auto [first, last] = t.visibleRows();
    ASSERT_EQ(first, 0);
    const int ahead = kTimelineStyle.rowsAhead;
    // The rows in sight and a margin below, for the slices of time in sight: no more.
    const QStringList read = channelsRead();
    // The same rows are read for each slice, so the total is a multiple of the rows in reach. If
    // 15 rows were in reach, two slices would give 30 names and a remainder of 0.
    EXPECT_EQ(read.size() % (last + 1 + ahead), 0) << read.size();
    // The furthest row in reach has index last + ahead, hence the channel numbered one higher. The
    // next channel must not appear.
    EXPECT_TRUE(read.contains(QStringLiteral("Channel %1").arg(last + 1 + ahead)));
    EXPECT_FALSE(read.contains(QStringLiteral("Channel %1").arg(last + 2 + ahead)));
    for (const Read& r : reads) {
        EXPECT_EQ(r.to - r.from, timeline::kSlice);
        EXPECT_LE(r.channels.size(), kTimelineStyle.batch);
    }
    // The result must be present yet empty, which tells a channel that was read and has nothing
    // from one not read yet.
    EXPECT_TRUE(t.programmesOf(2) && t.programmesOf(2)->isEmpty()) << "a channel without programmes is known as such";

    // One screen down: only the rows newly in reach are read.
    const qsizetype before = reads.size();
    t.verticalScrollBar()->setValue(t.verticalScrollBar()->pageStep());
    ASSERT_TRUE(waitUntil([&]() { return reads.size() > before && t.loadsInFlight() == 0; }));
    // The log only grows, so skipping the names of the first reading leaves those asked for after
    // the scroll.
    QStringList again = channelsRead().mid(read.size());
    for (const QString& name : again)
        EXPECT_FALSE(read.contains(name)) << name.toStdString() << " read twice";

    // Back up and an hour later within the same slices: nothing new is read.
    const qsizetype settled = reads.size();
    t.verticalScrollBar()->setValue(0);
    // There is no event to wait for when nothing should happen, so a stray reading is given a
    // moment to start.
    spin(30);
    EXPECT_EQ(reads.size(), settled);
}

// Arrows move from programme to programme along a row and keep the time between rows; Home comes back.
TEST_F(GuideTimelineTest, KeysMoveFromProgrammeToProgramme) {
    GuideTimeline& t = open(6);
    struct Step {
        Qt::Key key;
        int row;
        const char* title;
    };
    // Each step starts where the one before ended. From Short, which starts at 20:30, Down crosses
    // the empty row 2 and lands on Evening in row 3, so the time outlives a row without
    // programmes. PageDown stops at row 5, the last of six, and Home returns to what is on air at
    // 20:10.
    const Step steps[] = {
        {Qt::Key_Right, 0, "Late"},   {Qt::Key_Left, 0, "Evening"}, {Qt::Key_Left, 0, "Early"},
        {Qt::Key_Down, 1, "Half"},    {Qt::Key_Right, 1, "Short"},  {Qt::Key_Down, 2, ""},
        {Qt::Key_Down, 3, "Evening"}, {Qt::Key_Up, 2, ""},          {Qt::Key_PageDown, 5, "Evening"},
        {Qt::Key_PageUp, 0, "Evening"}, {Qt::Key_Right, 0, "Late"}, {Qt::Key_Home, 0, "Evening"},
    };
    EXPECT_EQ(focusedTitle(), QStringLiteral("Evening"));
    for (const Step& step : steps) {
        QTest::keyClick(&t, step.key);
        // The row is checked as well because several channels share the title Evening.
        EXPECT_EQ(t.focusRow(), step.row) << "after key " << int(step.key);
        EXPECT_EQ(focusedTitle(), QString::fromUtf8(step.title)) << "after key " << int(step.key);
    }
}

TEST_F(GuideTimelineTest, EnterPlaysOnAirReplaysThePastAndInformsOfWhatComes) {
    GuideTimeline& t = open(3);
    QSignalSpy play(&t, &GuideTimeline::playRequested);
    QSignalSpy replay(&t, &GuideTimeline::catchupRequested);
    QSignalSpy info(&t, &GuideTimeline::infoRequested);
    QSignalSpy remind(&t, &GuideTimeline::reminderRequested);

    QTest::keyClick(&t, Qt::Key_Return);
    ASSERT_EQ(play.size(), 1);
    EXPECT_EQ(play[0][0].value<Entry>().name(), QStringLiteral("Channel 1"));

    // Early ended at 20:00, ten minutes before the fixture's time, so Enter asks for a replay.
    QTest::keyClick(&t, Qt::Key_Left);
    QTest::keyClick(&t, Qt::Key_Return);
    ASSERT_EQ(replay.size(), 1);
    EXPECT_EQ(replay[0][1].value<EpgItem>().title, QStringLiteral("Early"));
    // A past programme cannot be marked for a reminder.
    QTest::keyClick(&t, Qt::Key_R);
    EXPECT_EQ(remind.size(), 0);

    // Without catch-up the past programme's information opens instead.
    replays = false;
    QTest::keyClick(&t, Qt::Key_Return);
    EXPECT_EQ(replay.size(), 1);
    ASSERT_EQ(info.size(), 1);

    // Two steps lead from Early over Evening to Late, which starts at 21:00 and is still to come.
    QTest::keyClick(&t, Qt::Key_Right);
    QTest::keyClick(&t, Qt::Key_Right);
    QTest::keyClick(&t, Qt::Key_R);
    ASSERT_EQ(remind.size(), 1);
    EXPECT_EQ(remind[0][1].value<EpgItem>().title, QStringLiteral("Late"));
    QTest::keyClick(&t, Qt::Key_I);
    ASSERT_EQ(info.size(), 2);
    EXPECT_EQ(info[1][1].value<EpgItem>().title, QStringLiteral("Late"));

    // A channel without programmes plays on Enter.
    QTest::keyClick(&t, Qt::Key_Down);
    QTest::keyClick(&t, Qt::Key_Down);
    QTest::keyClick(&t, Qt::Key_Return);
    ASSERT_EQ(play.size(), 2);
    EXPECT_EQ(play[1][0].value<Entry>().name(), QStringLiteral("Channel 3"));
}

TEST_F(GuideTimelineTest, PointerPlaysWhatItClicksAndDragsWithoutPlaying) {
    GuideTimeline& t = open(3);
    QSignalSpy play(&t, &GuideTimeline::playRequested);
    const QRect evening = t.blockRect(0, schedule(QStringLiteral("Channel 1"))[1]);
    QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, evening.center());
    EXPECT_EQ(play.size(), 1);

    // Taken after the click, so that only the drag counts in the comparison below.
    const qint64 start = t.viewStart();
    const QPoint from = evening.center();
    QTest::mousePress(t.viewport(), Qt::LeftButton, {}, from);
    // A move has no button of its own, but the left one must be reported as held for this to be a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(kTimelineStyle.hourWidth, 0)), QPointF(),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.viewport(), &move);
    QTest::mouseRelease(t.viewport(), Qt::LeftButton, {}, from - QPoint(kTimelineStyle.hourWidth, 0));
    // The pointer travels exactly one hour's width, which is 3600 seconds.
    EXPECT_EQ(t.viewStart(), start + 3600) << "dragging left shows an hour later";
    EXPECT_EQ(play.size(), 1);

    // A shifted wheel moves the time; a plain one the rows.
    QWheelEvent wheel(QPointF(evening.center()), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.viewport(), &wheel);
    // One wheel notch of -120 adds half an hour to the hour already dragged, 5400 seconds in all.
    EXPECT_EQ(t.viewStart(), start + 3600 + 1800);
}

TEST_F(GuideTimelineTest, RightToLeftTimeRunsLeftwardAndTheArrowsFollowIt) {
    // Set before the widget is created, so it opens already mirrored.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    GuideTimeline& t = open(3);
    const QList<EpgItem> row = schedule(QStringLiteral("Channel 1"));
    const QRect evening = t.blockRect(0, row[1]);
    const QRect late = t.blockRect(0, row[2]);
    EXPECT_LT(late.right(), evening.left()) << "the later programme lies to the left";
    EXPECT_LE(evening.right(), t.viewport()->width() - kTimelineStyle.channelWidth) << "the channels are on the right";
    const timeline::Axis a = t.axis();
    // Turning a time into a position and back must give the same time on the mirrored axis too.
    EXPECT_EQ(a.time(a.x(at(20, 45))), at(20, 45));
    QTest::keyClick(&t, Qt::Key_Left);
    EXPECT_EQ(focusedTitle(), QStringLiteral("Late"));
    QTest::keyClick(&t, Qt::Key_Right);
    QTest::keyClick(&t, Qt::Key_Right);
    EXPECT_EQ(focusedTitle(), QStringLiteral("Early"));
}

TEST_F(GuideTimelineTest, JumpsGoToTonightAndToADay) {
    // In the morning the evening lies outside the opening view, so the jump has to move it.
    now = at(9, 15);
    GuideTimeline& t = open(3);
    t.jumpToTonight();
    EXPECT_LE(t.viewStart(), at(20, 0));
    EXPECT_GT(t.viewEnd(), at(20, 0));
    // The evening is read once it comes into sight.
    EXPECT_TRUE(waitUntil([&]() { return focusedTitle() == QStringLiteral("Evening"); }));
    // A day back is as far as the days allow; a week back is held there.
    t.jumpToDay(-1);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(t.viewStart()).date(), QDate(2026, 3, 6));
    t.jumpToDay(-7);
    // The fixture allows one day back, so asking for seven stops at the first moment of 6 March.
    EXPECT_EQ(t.viewStart(), QDateTime(QDate(2026, 3, 6), QTime(0, 0)).toSecsSinceEpoch());
}

} // namespace
