#include "core/xtream/catalogue_parser.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Local time set to a zone with daylight saving for the life of one test.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope() {
        if (_had)
            qputenv("TZ", _old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    QByteArray _old;
};

qint64 addedInList(const char* text) {
    ParsePayload p;
    p.body = QByteArray(R"([{"stream_id":1,"added":")") + text + R"("}])";
    const EntryList list = parseMovies(p);
    EXPECT_EQ(list.size(), 1);
    return list.value(0).added();
}

} // namespace

// Within a list parse local days are memoised; every value must match the value-by-value
// conversion, around both changes of the year, in the gap and in the repeated hour.
TEST(LocalDateTime, ListValuesMatchSingleConversionAcrossDaylightSaving) {
    const ZoneScope zone("Europe/Berlin");
    const std::pair<const char*, qint64> cases[] = {
        {"2023-03-25 12:00:00", 1679742000},
        {"2023-03-26 00:00:00", 1679785200},
        {"2023-03-26 01:59:59", 1679792399},
        {"2023-03-26 02:30:00", -1}, // in the gap
        {"2023-03-26 03:00:00", 1679792400},
        {"2023-03-26 23:59:59", 1679867999},
        {"2023-03-27 00:00:00", 1679868000},
        {"2023-10-28 23:59:59", 1698530399},
        {"2023-10-29 01:59:59", 1698537599},
        {"2023-10-29 03:00:00", 1698544800},
        {"2023-10-30T00:00", 1698620400},
        {"2023-07-01", 1688162400},
        {"2024-01-31 12:00:00.999", 1706698800},
        {"1965-06-01 12:00:00.500", -144680399},
        {"1969-12-31 23:59:59.500", -3600},
        {"2060-08-01 08:00:00", 2858565600},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const qint64 single = parseDateTimeText(QString::fromUtf8(text));
        if (expected != -1) {
            EXPECT_EQ(single, expected);
        }
        EXPECT_EQ(addedInList(text), single);
    }
    // Which of the two instants the C library picks for a repeated hour depends on its earlier
    // calls, so either is right.
    const qint64 repeated = addedInList("2023-10-29 02:30:00");
    EXPECT_TRUE(repeated == 1698539400 || repeated == 1698543000) << repeated;
}

TEST(LocalDateTime, ManyValuesInOneListMatchSingleConversion) {
    const ZoneScope zone("America/New_York");
    QByteArray body = "[";
    QList<qint64> expected;
    for (int i = 0; i < 400; ++i) {
        const QDate date = QDate(2021, 3, 10).addDays(i % 250);
        const QString text = date.toString(Qt::ISODate) + QStringLiteral(" %1:%2:07")
                                                              .arg((i * 7) % 24, 2, 10, QLatin1Char('0'))
                                                              .arg((i * 13) % 60, 2, 10, QLatin1Char('0'));
        expected.append(parseDateTimeText(text));
        body += (i ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i + 1) + R"(,"added":")" +
                text.toUtf8() + R"("})";
    }
    body += "]";
    ParsePayload p;
    p.body = body;
    const EntryList list = parseMovies(p);
    ASSERT_EQ(list.size(), expected.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].added(), expected[i]) << i;
}
