/*
 * Loads the configuration from a path with no file, which gives the built-in defaults, and then
 * from a written file whose keys override them.
 */
#include "core/platform/config.h"
#include "test_env.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Config, DefaultsWithoutFileAndOverridesFromIni) {
    testing_support::TempSupportDir dir;
    const Config defaults = Config::fromFile(dir.file("kestrova.conf"));
    EXPECT_TRUE(defaults.tmdbApiKey.isEmpty());
    EXPECT_TRUE(defaults.panelBase.startsWith("https://"));
    EXPECT_FALSE(defaults.countryProviders.isEmpty());

    QFile f(dir.file("kestrova.conf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("panelBase=http://127.0.0.1:8470/panel\n"
            "tmdbApiKey= abc123 \n"
            "countryProviders=http://127.0.0.1:8470/country/a, http://127.0.0.1:8470/country/b\n");
    // Closing flushes the buffered text to disk before fromFile reads the same path.
    f.close();
    const Config c = Config::fromFile(dir.file("kestrova.conf"));
    EXPECT_EQ(c.panelBase, "http://127.0.0.1:8470/panel");
    EXPECT_EQ(c.tmdbApiKey, "abc123");
    EXPECT_EQ(c.countryProviders,
              (QStringList{"http://127.0.0.1:8470/country/a", "http://127.0.0.1:8470/country/b"}));
    // A key that the file leaves out keeps its default, so a partial file is enough.
    EXPECT_EQ(c.tmdbApiBase, defaults.tmdbApiBase);
}
