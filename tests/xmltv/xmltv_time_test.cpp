// Guide times: digits, padding, numeric offsets, and everything that must not be guessed.
#include "core/xmltv/xmltv_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

qint64 utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

struct TimeCase {
    const char* text;
    std::optional<qint64> expected;
};

// Failure messages and test lists show the text, not the bytes of the case.
void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class GuideTime : public testing::TestWithParam<TimeCase> {};

TEST_P(GuideTime, Reads) {
    EXPECT_EQ(xmltv::parseTime(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuideTime,
    testing::Values(TimeCase{"20240301203000 +0000", utc(2024, 3, 1, 20, 30, 0)},
                    TimeCase{"20240301203000", utc(2024, 3, 1, 20, 30, 0)},             // no offset: UTC
                    TimeCase{"20240301203015 +0100", utc(2024, 3, 1, 19, 30, 15)},
                    TimeCase{"20240301203000 -0430", utc(2024, 3, 2, 1, 0, 0)},         // crosses midnight
                    TimeCase{"20240301203000+0200", utc(2024, 3, 1, 18, 30, 0)},        // no blank
                    TimeCase{"  202403012030 +0000 ", utc(2024, 3, 1, 20, 30, 0)},      // no seconds
                    TimeCase{"2024030120", utc(2024, 3, 1, 20, 0, 0)},                  // no minutes
                    TimeCase{"20240229000000", utc(2024, 2, 29, 0, 0, 0)},              // leap day
                    TimeCase{"19700101000000 +0000", 0},
                    TimeCase{"20010829000500 BST", std::nullopt},                       // zone name
                    TimeCase{"20010829000500 +01", std::nullopt},
                    TimeCase{"20010829000500 +01:00", std::nullopt},
                    TimeCase{"20230229000000", std::nullopt},                           // not a leap year
                    TimeCase{"20241301000000", std::nullopt},
                    TimeCase{"20240301250000", std::nullopt},
                    TimeCase{"2024030120301", std::nullopt},                            // 13 digits
                    TimeCase{"20240301", std::nullopt},
                    TimeCase{"", std::nullopt},
                    TimeCase{"2024-03-01 20:30:00", std::nullopt}),
    [](const testing::TestParamInfo<TimeCase>& param) { return "case" + std::to_string(param.index); });

} // namespace
