/*
 * Builds the surroundings that interface tests share: a fake panel and provider behind one local
 * server, and an AppState wired to them. The world opens first, because the state takes pointers
 * to its settings, store and key. Language and theme are applied last on the way up, and again on
 * the way down. Tests get further states from makeState() and give this device a panel playlist
 * through attach().
 */
#pragma once

#include "app_world.h"
#include "core/state/app_state.h"
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "fake_windows.h"
#include "fake_server.h"
#include "panel_routes.h"
#include "provider_routes.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "widgets/language_picker.h"
#include "theme/app_language.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace shell_test {

// Panel, provider, database, key and preferences for one test; the interface in English, default theme.
class ShellWorld : public testing_support::AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 4, 0, 2, 1);
        // The country lookup answers, so the last step of start-up has an end a test can see.
        server.get("/c1/country/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("DE", "text/plain");
        });
        state = makeState();
        applyLanguage("en");
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
    }
    void TearDown() override {
        // The state goes before closeWorld(), since it was built on raw pointers to the settings,
        // the store and the key.
        state.reset();
        applyLanguage("en");
        // The theme sits on the one QApplication that the tests of a process share, so a test that
        // switched it would otherwise change the next one.
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
        closeWorld();
    }
    std::unique_ptr<AppState> makeState() {
        auto s = std::make_unique<AppState>(settings.get(), &store, secret.get());
        s->providerTimeoutMs = 3000;
        s->providerListTimeoutMs = 3000;
        s->countryTimeoutMs = 300;
        return s;
    }
    qint64 attach(const std::string& name, const std::string& user, const std::string& pass,
                  const std::string& status = "active") {
        // The record carries the id this machine resolves to, so the panel lists the playlist for
        // the device under test.
        const DeviceInfo device = testing_support::await(DeviceInfo::resolve());
        fake::PanelPlaylistRecord p;
        p.deviceId = device.deviceId.toStdString();
        p.name = name;
        p.username = user;
        p.password = pass;
        p.status = status;
        return panel->attachPlaylist(p);
    }

    testing_support::FakeWindows windows;
};

} // namespace shell_test
