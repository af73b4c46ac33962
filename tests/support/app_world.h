/*
 * Builds a test's surroundings step by step, each on what came before: the server first, then the
 * services on it, the global Config, the settings, the store and the secret. openWorld leaves
 * `state` null; a derived fixture creates it from settings, store and secret, and closeWorld drops
 * it again.
 */
#pragma once

#include "core/state/app_state.h"
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "fake_server.h"
#include "panel_routes.h"
#include "provider_routes.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_support {

// What an application state stands on, for one test: panel, provider and country services on
// 127.0.0.1, and the database, key, preferences and log in a temporary folder.
class AppWorld : public ::testing::Test {
protected:
    void openWorld(const std::string& username, const std::string& password, int live, int films, int series,
                   int countryServices) {
        // Must come first: baseUrl() carries the port, which is known only once the server has
        // bound.
        server.start();
        panel = std::make_unique<fake::FakePanel>(server, "/panel");
        provider = fake::installProvider(server, username, password, {}, live, films, series);
        Config config;
        config.panelBase = panel->baseUrl();
        config.contactUrl = "https://contact.example/help";
        QStringList countries;
        for (int i = 1; i <= countryServices; ++i)
            countries.append(server.baseUrl() + "/c" + QString::number(i));
        config.countryProviders = countries;
        Config::setCurrent(config);
        DeviceInfo::resetCache();
        Log::init(dir.path());
        settings = isolatedSettings(dir.path());
        await(store.open(dir.file("kestrova.db")));
        secret = std::make_unique<Secret>(*settings);
        await(secret->init(dir.path()));
    }
    void closeWorld() {
        // The state is built on pointers to the store, settings and secret, so it goes before
        // them.
        state.reset();
        Log::shutdown();
        Config::setCurrent(Config());
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the store
    // opened inside it.
    TempSupportDir dir;
    fake::FakeServer server;
    std::unique_ptr<fake::FakePanel> panel;
    std::shared_ptr<fake::FakeProvider> provider;
    std::unique_ptr<Settings> settings;
    Store store;
    std::unique_ptr<Secret> secret;
    std::unique_ptr<AppState> state;
};

} // namespace testing_support
