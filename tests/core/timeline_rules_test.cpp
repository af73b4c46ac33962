// The timeline's pure rules: the time axis both ways, the programme a move lands on, merging slices,
// slices of time and the day marks.
#include "core/rules/timeline_rules.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

EpgItem item(const char* title, qint64 start, qint64 end) {
    EpgItem e;
    e.title = QString::fromUtf8(title);
    e.start = start;
    e.end = end;
    return e;
}

// 100–200, 200–300, a gap, 400–500.
const QList<EpgItem> kRow = {item("A", 100, 200), item("B", 200, 300), item("C", 400, 500)};

} // namespace

TEST(TimelineRules, AxisRunsFromTheLeadingEdgeEitherWay) {
    struct Case {
        bool rtl;
        qint64 t;
        double x;
    };
    // 1000 px from x = 200 for 1000 s after 5000.
    const Case cases[] = {{false, 5000, 200}, {false, 5500, 700}, {false, 6000, 1200},
                          {true, 5000, 1200}, {true, 5500, 700},  {true, 6000, 200}};
    for (const Case& c : cases) {
        const timeline::Axis a{5000, 1.0, 200, 1000, c.rtl};
        EXPECT_DOUBLE_EQ(a.x(c.t), c.x) << c.rtl << " " << c.t;
        EXPECT_EQ(a.time(c.x), c.t) << c.rtl << " " << c.x;
    }
    const timeline::Axis rtl{5000, 1.0, 200, 1000, true};
    const auto [from, to] = rtl.span(5100, 5300);
    EXPECT_GT(from, to) << "right to left, a programme's start lies right of its end";
}

TEST(TimelineRules, MovesLandOnTheProgrammeRunningOrTheNearest) {
    struct Case {
        qint64 at;
        int block;     // blockAt
        int later;     // stepFrom +1
        int earlier;   // stepFrom -1
    };
    const Case cases[] = {
        {50, 0, 0, -1},    // before everything: the first is nearest and next
        {100, 0, 1, -1},   // the start belongs to the programme that starts
        {199, 0, 1, -1},   {200, 1, 2, 0},
        {320, 1, 2, 1},    // in the gap, nearer the end of B
        {390, 2, 2, 1},    // in the gap, nearer C
        {450, 2, -1, 1},   {600, 2, -1, 2},  // after everything
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeline::blockAt(kRow, c.at), c.block) << c.at;
        EXPECT_EQ(timeline::stepFrom(kRow, c.at, 1), c.later) << c.at;
        EXPECT_EQ(timeline::stepFrom(kRow, c.at, -1), c.earlier) << c.at;
    }
    EXPECT_EQ(timeline::blockAt({}, 100), -1);
    EXPECT_EQ(timeline::stepFrom({}, 100, 1), -1);
    EXPECT_EQ(timeline::stepFrom(kRow, 150, 2), 2);
}

TEST(TimelineRules, SlicesMergeInOrderAndKeepAProgrammeOnce) {
    QList<EpgItem> row = {item("B", 200, 300)};
    // The next slice repeats the programme that crosses into it.
    timeline::merge(row, {item("B", 200, 300), item("C", 400, 500)});
    timeline::merge(row, {item("A", 100, 200)});
    timeline::merge(row, {});
    ASSERT_EQ(row.size(), 3);
    EXPECT_EQ(row[0].title, QStringLiteral("A"));
    EXPECT_EQ(row[1].title, QStringLiteral("B"));
    EXPECT_EQ(row[2].title, QStringLiteral("C"));

    const qint64 s = timeline::kSlice;
    const std::pair<qint64, qint64> slices[] = {{0, 0}, {s - 1, 0}, {s, 1}, {-1, -1}, {-s, -1}, {-s - 1, -2}};
    for (const auto& [t, slice] : slices)
        EXPECT_EQ(timeline::sliceOf(t), slice) << t;
}

TEST(TimelineRules, DayMarksFollowTheLocalClock) {
    const qint64 morning = QDateTime(QDate(2026, 3, 7), QTime(9, 14, 30)).toSecsSinceEpoch();
    EXPECT_EQ(timeline::dayStart(morning, 0), QDateTime(QDate(2026, 3, 7), QTime(0, 0)).toSecsSinceEpoch());
    EXPECT_EQ(timeline::dayStart(morning, -7), QDateTime(QDate(2026, 2, 28), QTime(0, 0)).toSecsSinceEpoch());
    EXPECT_EQ(timeline::dayStart(morning, 1), QDateTime(QDate(2026, 3, 8), QTime(0, 0)).toSecsSinceEpoch());
    EXPECT_EQ(timeline::tonight(morning), QDateTime(QDate(2026, 3, 7), QTime(20, 0)).toSecsSinceEpoch());
    const qint64 half = QDateTime(QDate(2026, 3, 7), QTime(9, 30)).toSecsSinceEpoch();
    EXPECT_EQ(timeline::nextMark(morning, 1800), half);
    EXPECT_EQ(timeline::nextMark(half, 1800), half) << "a mark is its own next mark";
    EXPECT_EQ(timeline::nextMark(half + 1, 3600), half + 1800);
}
