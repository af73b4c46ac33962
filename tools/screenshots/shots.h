#pragma once
// What every screenshot file shares: the shooter, an off-screen window manager, a navigator that lays
// dialogs over their screen, and the signed-in world the screens are shot in.
#include "fake_server.h"
#include "fake_windows.h"
#include "provider_routes.h"
#include "test_env.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <iostream>
#include <memory>

class AppState;
class Settings;
class Store;
class Secret;

namespace shots {

using testing_support::spin;
using testing_support::waitUntil;

// No real window: the shell is grabbed, never shown on a screen.
using OffscreenWindows = testing_support::FakeWindows;

class Shooter {
public:
    explicit Shooter(QString out) : _out(std::move(out)) {}
    bool shoot(QWidget& widget, const QString& name) {
        const QString file = _out + QLatin1Char('/') + name + QStringLiteral(".png");
        const bool ok = widget.grab().save(file);
        std::cout << (ok ? "wrote " : "FAILED ") << file.toStdString() << std::endl;
        _failures += ok ? 0 : 1;
        return ok;
    }
    bool save(const QImage& picture, const QString& name) {
        const QString file = _out + QLatin1Char('/') + name + QStringLiteral(".png");
        const bool ok = picture.save(file);
        std::cout << (ok ? "wrote " : "FAILED ") << file.toStdString() << std::endl;
        _failures += ok ? 0 : 1;
        return ok;
    }
    int failures() const { return _failures; }

private:
    QString _out;
    int _failures = 0;
};

// The part of the window a section's screen gets beside the sidebar.
const QSize kSectionArea(1000, 800);

// Lays dialogs over the screen they were opened from with the shell's own dialog host.
class StillNavigator : public Navigator {
public:
    explicit StillNavigator(QWidget* host) : _host(host) {}
    void openPlayer(PlayerRequest) override {}
    void openDetails(Entry, std::function<void()>) override {}
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry) override { co_return std::nullopt; }
    QCoro::Task<int> showDialog(QDialog* dialog) override {
        current = dialog;
        QCoro::Task<int> showing = showDialogOver(_host, dialog);
        co_return co_await std::move(showing);
    }
    void showSnack(const QString&) override {}

    QPointer<QDialog> current;

private:
    QWidget* _host;
};

// Opens a dialog through a button of `screen`, shoots the screen with it, and closes it.
inline void shootDialog(Shooter& shooter, QWidget& screen, StillNavigator& navigator, QAbstractButton* opener,
                 const QString& name) {
    if (!opener) {
        std::cerr << "no button for " << name.toStdString() << std::endl;
        return;
    }
    opener->click();
    waitUntil([&]() { return navigator.current && navigator.current->isVisible(); }, 5000);
    spin(100);
    shooter.shoot(screen, name);
    if (navigator.current)
        navigator.current->reject();
    waitUntil([&]() { return !navigator.current || !navigator.current->isVisible(); }, 5000);
}


// The signed-in world: demo services on 127.0.0.1, a support directory, and state signed in to "Demo".
struct ShotWorld {
    Shooter& shooter;
    fake::FakeServer& server;
    fake::FakeProvider& provider;
    Settings* settings;
    Store* store;
    Secret* secret;
    WindowManager* windows;
    // A fresh state restored onto the remembered "Demo" playlist with its catalogue loaded.
    std::unique_ptr<AppState> signedInState() const;
};

// Each family of screens shoots itself in its own file.
void shootLibraryScreens(const ShotWorld& world);
void shootPlayerScreens(const ShotWorld& world);
void shootDiscoveryScreens(const ShotWorld& world);
void shootGuideScreens(const ShotWorld& world);

} // namespace shots
