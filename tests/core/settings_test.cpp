/*
 * Opens the settings on a temporary directory, so each test starts without stored values. Opening
 * them again on the same directory stands for the next start of the program and shows what was
 * really saved. Most checks use the typed getters, while a few look at the stored keys underneath
 * to see whether an entry exists and in which form. The notifier values mirror some settings and
 * announce their changes by signal.
 */
#include "core/platform/settings.h"
#include "test_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using testing_support::isolatedSettings;
using testing_support::isolatedStore;
using testing_support::TempSupportDir;

TEST(Settings, DefaultsOfEveryGlobalKey) {
    TempSupportDir dir;
    auto s = isolatedSettings(dir.path());
    // The optional getters tell "never stored" apart from a stored value, so callers have to
    // handle the missing case.
    EXPECT_FALSE(s->lastProfileId().has_value());
    EXPECT_FALSE(s->cachedHost().has_value());
    EXPECT_EQ(s->theme(), "kestrova");
    EXPECT_EQ(s->lang(), "en");
    EXPECT_DOUBLE_EQ(s->uiScale(), 1.0);
    EXPECT_FALSE(s->reduceMotion());
    EXPECT_FALSE(s->perfOverlay());
    EXPECT_EQ(s->density(), "comfortable");
    EXPECT_EQ(s->startupSection(), "last");
    EXPECT_EQ(s->autoRefresh(), "daily");
    EXPECT_EQ(s->country(), "");
    EXPECT_EQ(s->streamFormat(), "m3u8");
    EXPECT_EQ(s->hwdec(), "auto");
    EXPECT_TRUE(s->hwVideoOutput());
    EXPECT_EQ(s->audioLang(), "auto");
    EXPECT_FALSE(s->subtitlesOn());
    EXPECT_EQ(s->subColor(), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(s->subScale(), 1.0);
    EXPECT_EQ(s->subBackOpacity(), 0);
    EXPECT_TRUE(s->hiddenLiveCategories().isEmpty());
    EXPECT_TRUE(s->hiddenVodCategories().isEmpty());
    EXPECT_TRUE(s->lockedCategories().isEmpty());
    EXPECT_EQ(s->parentalPin(), "");
    EXPECT_TRUE(s->recentChannels().isEmpty());
    EXPECT_FALSE(s->windowBounds().has_value());
    // Zero stands for a profile that has never been refreshed.
    EXPECT_EQ(s->lastRefresh(3), 0);
    EXPECT_FALSE(s->sectionDigest(3, "live").has_value());
    EXPECT_FALSE(s->lastCategory("live").has_value());
}

TEST(Settings, ValuesSurviveAReload) {
    TempSupportDir dir;
    {
        // The inner block destroys this object before the second one opens, so the values below
        // can only come from the store.
        auto s = isolatedSettings(dir.path());
        s->setLastProfileId(42);
        s->setTheme("vantorix");
        s->setUiScale(1.15);
        s->setSubColor(0xFF00E5FF);
        // One name contains a comma, so a list joined by plain commas would read back as three
        // entries.
        s->setHiddenLiveCategories({"News", "Sport, live"});
        s->setLastRefresh(42, 1767225600);
        s->setWindowBounds("10.0,20.0,1000.0,700.0");
    }
    auto s = isolatedSettings(dir.path());
    EXPECT_EQ(s->lastProfileId(), 42);
    // The notifier value must be loaded at the start too, not only when a setter runs.
    EXPECT_EQ(s->themeNotifier(), "vantorix");
    EXPECT_DOUBLE_EQ(s->uiScaleNotifier(), 1.15);
    EXPECT_EQ(s->subColor(), 0xFF00E5FFu);
    EXPECT_EQ(s->hiddenLiveCategories(), (QStringList{"News", "Sport, live"}));
    EXPECT_EQ(s->lastRefresh(42), 1767225600);
    EXPECT_EQ(s->windowBounds(), QString("10.0,20.0,1000.0,700.0"));
}

TEST(Settings, FirstStartLanguageDetection) {
    const struct {
        QLocale locale;
        const char* expected;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "de"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "en"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "ar"},
        {QLocale(QLocale::French, QLocale::Canada), "fr"},
        {QLocale(QStringLiteral("iw_IL")), "en"}, // Hebrew under its old subtag: not offered
        {QLocale(QLocale::C), "en"},
    };
    for (const auto& c : cases) {
        // Each locale needs a new directory, because the detected language is stored and would
        // decide the next row.
        TempSupportDir dir;
        auto s = isolatedSettings(dir.path(), c.locale);
        EXPECT_EQ(s->langNotifier(), c.expected) << c.locale.name().toStdString();
        EXPECT_EQ(s->lang(), c.expected);
    }
    // Once stored, the device language no longer matters.
    TempSupportDir dir;
    // No setLang is called: the detected language itself is written, and the French start
    // afterwards still reads German.
    isolatedSettings(dir.path(), QLocale(QLocale::German))->sync();
    EXPECT_EQ(isolatedSettings(dir.path(), QLocale(QLocale::French))->lang(), "de");
}

TEST(Settings, ObservableValuesAnnounceChanges) {
    TempSupportDir dir;
    auto s = isolatedSettings(dir.path());
    QSignalSpy theme(s.get(), &Settings::themeNotifierChanged);
    QSignalSpy lang(s.get(), &Settings::langNotifierChanged);
    QSignalSpy scale(s.get(), &Settings::uiScaleNotifierChanged);
    s->setTheme("darkgreen");
    // Setting the value it already has must stay silent, so the count below is 1 and not 2.
    s->setTheme("darkgreen");
    s->setLang("ar");
    s->setUiScale(1.3);
    EXPECT_EQ(theme.count(), 1);
    EXPECT_EQ(s->themeNotifier(), "darkgreen");
    EXPECT_EQ(lang.count(), 1);
    EXPECT_EQ(lang.at(0).at(0).toString(), "ar");
    EXPECT_EQ(scale.count(), 1);
    EXPECT_DOUBLE_EQ(s->uiScaleNotifier(), 1.3);
}

TEST(Settings, RecentChannelsMoveToFrontAndKeepTwenty) {
    TempSupportDir dir;
    auto s = isolatedSettings(dir.path());
    for (int i = 1; i <= 6; ++i)
        s->pushRecentChannel(QStringLiteral("live:%1").arg(i));
    // live:2 sits at position 5 (newest first).
    ASSERT_EQ(s->recentChannels().at(4), "live:2");
    // A channel already in the list moves to the front instead of being added twice, so the size
    // stays at 6.
    s->pushRecentChannel("live:2");
    EXPECT_EQ(s->recentChannels(), (QStringList{"live:2", "live:6", "live:5", "live:4", "live:3", "live:1"}));
    // An empty key is ignored.
    s->pushRecentChannel("");
    EXPECT_EQ(s->recentChannels().size(), 6);
    // Fifteen new channels on top of six make 21, one over the limit, so only the last one,
    // live:1, drops out.
    for (int i = 7; i <= 21; ++i)
        s->pushRecentChannel(QStringLiteral("live:%1").arg(i));
    const QStringList list = s->recentChannels();
    EXPECT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), "live:21");
    EXPECT_FALSE(list.contains("live:1")); // the oldest dropped
    EXPECT_TRUE(list.contains("live:3"));
}

TEST(Settings, LastCategoryAndDigests) {
    TempSupportDir dir;
    auto s = isolatedSettings(dir.path());
    s->setLastCategory("live", QString("News"));
    EXPECT_EQ(s->lastCategory("live"), QString("News"));
    s->setLastCategory("live", std::nullopt);
    EXPECT_FALSE(s->lastCategory("live").has_value());
    // nullopt removes the key instead of storing an empty text.
    EXPECT_FALSE(s->contains("lastCategory_live"));

    for (const char* kind : {"live", "movie", "series"}) {
        s->setSectionDigest(7, kind, "d7");
        s->setSectionDigest(8, kind, "d8");
    }
    // Clearing takes one profile's digests for the three kinds and must leave the other profile's
    // alone.
    s->clearSectionDigests(7);
    for (const char* kind : {"live", "movie", "series"}) {
        EXPECT_FALSE(s->contains(QStringLiteral("digest_7_") + kind));
        EXPECT_EQ(s->sectionDigest(8, kind), QString("d8"));
    }
}

TEST(Settings, ParentalPinIsHashedWithItsSalt) {
    QByteArray salt;
    for (char b = 0; b < 16; ++b)
        salt.append(b);
    // A fixed salt makes the result repeatable. The stored form is the salt in Base64, a colon and
    // the hash in hex; changing it would stop saved PINs from matching.
    EXPECT_EQ(Settings::hashPin(salt, "1234"),
              "AAECAwQFBgcICQoLDA0ODw==:bad0b4f7cae08eb7c1b5acc763a8ed25242e2c9173e81f3f624b1fa5303cf6ce");

    TempSupportDir dir;
    auto s = isolatedSettings(dir.path());
    // Without a PIN the check fails rather than passes, so callers have to find out separately
    // whether one is set.
    EXPECT_FALSE(s->checkParentalPin("1234")); // no PIN set
    s->setParentalPin("4321");
    EXPECT_FALSE(s->parentalPin().contains("4321"));
    EXPECT_TRUE(s->checkParentalPin("4321"));
    EXPECT_FALSE(s->checkParentalPin("1234"));
    EXPECT_FALSE(s->checkParentalPin(""));
    const QString first = s->parentalPin();
    s->setParentalPin("4321");
    // The same PIN gives a different text each time, so stored values can't be compared directly;
    // use checkParentalPin.
    EXPECT_NE(s->parentalPin(), first); // fresh salt every time
}

TEST(Settings, UnhashedFourDigitPinIsUpgradedAfterAMatch) {
    TempSupportDir dir;
    {
        // Written straight to the store, since setParentalPin would hash it.
        auto store = isolatedStore(dir.path());
        store->setValue("parentalPin", "0007");
    }
    auto s = isolatedSettings(dir.path());
    // The PIN is compared as text, so its leading zeros count.
    EXPECT_FALSE(s->checkParentalPin("7"));
    EXPECT_EQ(s->parentalPin(), "0007"); // no match, no change
    EXPECT_TRUE(s->checkParentalPin("0007"));
    EXPECT_NE(s->parentalPin(), "0007");
    // The colon separates salt and hash, and a plain four-digit PIN has none.
    EXPECT_TRUE(s->parentalPin().contains(':'));
    EXPECT_TRUE(s->checkParentalPin("0007"));

    // A malformed value with a colon matches nothing.
    s->setText("parentalPin", "garbage:deadbeef");
    EXPECT_FALSE(s->checkParentalPin("0007"));
}
