// The one line a guide source reads as, in the guides dialog and on the playlist card.
#include "theme/app_language.h"
#include "views/guide_sources_dialog.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// These tests pin down the text that GuideSourcesDialog makes from a source's stored state and
// from any reading in progress. A table puts one source at a time through statusText, and short
// lists then go through summary. The sources are built by hand from an id, a switch, an error and
// a time, so nothing is loaded.
GuideSource source(qint64 id, bool enabled, const char* error, qint64 refreshedAt, qint64 programmes = 0) {
    GuideSource s;
    s.id = id;
    s.enabled = enabled;
    s.error = QString::fromLatin1(error);
    s.refreshedAt = refreshedAt;
    s.programmes = programmes;
    return s;
}

} // namespace

TEST(GuideSourceText, EachStateReadsAsOneLine) {
    applyLanguage(QStringLiteral("en"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The first number is the id of the source being read. Source 7 therefore shows 50 of 100 as
    // 50%, while source 8 gets only the general updating line.
    const AppState::GuideProgress half{7, 50, 100};
    // A total of -1 means the size is unknown, so no percentage can be worked out and the text
    // starts with the 3 megabytes read so far.
    const AppState::GuideProgress unknownSize{7, 3 * 1024 * 1024, -1};
    struct Case {
        const char* name;
        GuideSource source;
        bool refreshing;
        std::optional<AppState::GuideProgress> progress;
        const char* starts;
    } cases[] = {
        {"switched off wins over all", source(7, false, "HTTP 404", now), true, half, "Switched off"},
        {"being read, with a size", source(7, true, "", 0), true, half, "Reading the guide… 50%"},
        {"being read, size unknown", source(7, true, "", 0), true, unknownSize, "Reading the guide… 3"},
        {"another source is being read", source(8, true, "", 0), true, half, "Programme guide: updating…"},
        {"failed", source(7, true, "HTTP 404", now), false, std::nullopt, "Guide not updated: HTTP 404"},
        {"never read", source(7, true, "", 0), false, std::nullopt, "Not read yet"},
        {"read", source(7, true, "", now, 43200), false, std::nullopt, "Guide updated "},
    };
    // Only the start is compared, because the rest of some lines depends on the current time.
    for (const Case& c : cases)
        EXPECT_TRUE(GuideSourcesDialog::statusText(c.source, c.refreshing, c.progress).startsWith(QString::fromUtf8(c.starts)))
            << c.name << ": " << GuideSourcesDialog::statusText(c.source, c.refreshing, c.progress).toStdString();
    EXPECT_TRUE(GuideSourcesDialog::statusText(source(7, true, "", now, 43200), false).endsWith("Programmes: 43,200"));

    // The card: a failure first, then the freshest reading; nothing when there is no source.
    const QList<GuideSource> two{source(1, true, "", now - 3600, 10), source(2, true, "HTTP 500", now)};
    EXPECT_TRUE(GuideSourcesDialog::summary(two, false).startsWith("Guide not updated: HTTP 500"));
    // Source 3 has the newer time and an error, but being switched off it must not hide the good
    // reading.
    EXPECT_TRUE(GuideSourcesDialog::summary({two[0], source(3, false, "HTTP 500", now)}, false).startsWith("Guide updated"));
    EXPECT_EQ(GuideSourcesDialog::summary({}, false), "No programme guide");
}
