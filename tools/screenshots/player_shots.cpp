// The player over a demo channel: controls shown, the audio menu open, a stream that fails, and
// picture-in-picture; in English and in Arabic.
#include "shots.h"

#include "core/state/app_state.h"
#include "core/platform/settings.h"
#include "demo.h"
#include "player/player_controls.h"
#include "player/player_view.h"
#include "player/video_surface.h"
#include "theme/app_language.h"
#include "widgets/context_menu.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

namespace shots {
namespace {

// The page with any open popup menu painted where it shows (a menu is a window of its own).
QImage withPopups(QWidget& page) {
    // Grabbing the page renders only the page and its child widgets, so each visible menu has to
    // be added by hand.
    QImage picture = page.grab().toImage();
    QPainter painter(&picture);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<PopupMenu*>(top);
        // The difference of the two global origins is the menu's place inside the page: a page at
        // (100, 50) and a menu at (300, 400) give (200, 350).
        if (menu && menu->isVisible())
            painter.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - page.mapToGlobal(QPoint(0, 0)), menu->grab());
    }
    return picture;
}

void closePopups() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<PopupMenu*>(top) && top->isVisible())
            top->close();
}

// The caller owns the page, while state is only borrowed and has to outlive it.
std::unique_ptr<PlayerView> openPage(const ShotWorld& world, AppState* state, PlayerRequest request, QSize size) {
    PlayerSetup setup;
    setup.softwareSurface = true;
    auto page = std::make_unique<PlayerView>(std::move(request), state, world.settings, world.windows, nullptr, setup);
    page->resize(size);
    page->show();
    return page;
}

} // namespace

// Takes four pictures per language, twelve in a full run: three from one playing page and one from
// a second page whose stream fails. Both early returns come before any picture is tried, so they
// leave the shooter's failure count as it was.
void shootPlayerScreens(const ShotWorld& world) {
    QTemporaryDir media;
    if (!installDemoMedia(world.server, media.path().toStdString())) {
        std::cerr << "no demo media: the player is not shot" << std::endl;
        return;
    }
    auto state = world.signedInState();
    const EntryList live = state->library().live();
    // Index 2 is opened below, so at least three channels are needed.
    if (live.size() < 3) {
        std::cerr << "the demo has too few channels for the player" << std::endl;
        return;
    }
    Shooter& shooter = world.shooter;

    for (const char* lang : {"en", "ar", "de"}) {
        // Set before the page is built, so that its widgets are created in this language.
        applyLanguage(QString::fromLatin1(lang));
        const QString suffix = QLatin1Char('-') + QString::fromLatin1(lang);
        PlayerRequest request;
        // Takes at most ten channels: four live ones give four, thirty give ten.
        for (int i = 0; i < 10 && i < live.size(); ++i)
            request.channels.append(live[i]);
        request.channelIndex = 2;
        request.entry = request.channels[2];
        auto page = openPage(world, state.get(), std::move(request), QSize(1280, 720));
        waitUntil([&]() { return page->surface()->framesRendered() > 3; }, 20000);
        spin(600);
        // The pointer moved: controls show.
        QMouseEvent move(QEvent::MouseMove, QPointF(640, 360), page->mapToGlobal(QPointF(640, 360)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the same stack event can be
        // sent again for the small page.
        QApplication::sendEvent(page.get(), &move);
        waitUntil([&]() { return page->controlsVisible(); }, 3000);
        spin(400);
        shooter.shoot(*page, QStringLiteral("50-player-controls") + suffix);

        page->controls()->audioButton()->click();
        spin(500);
        const QString menuFile = QStringLiteral("51-player-audio-menu") + suffix;
        // Uses save because shoot would grab the page alone and lose the menu.
        shooter.save(withPopups(*page), menuFile);
        closePopups();
        spin(200);

        page->controls()->pipButton()->click();
        waitUntil([&]() { return page->pictureInPicture(); }, 3000);
        // Keeps the 16:9 shape of 1280 by 720.
        page->resize(480, 270);
        spin(800);
        QApplication::sendEvent(page.get(), &move);
        spin(300);
        shooter.shoot(*page, QStringLiteral("52-player-pip") + suffix);
        // The page goes before the next one opens, and while state is still alive.
        page->closePlayer();
        page.reset();
        spin(200);

        // A stream the server does not have: the error overlay after the retries.
        Entry broken = live[0];
        EntryFields fields;
        // The name comes from a real channel; only the address leads nowhere.
        fields.url = world.server.baseUrl() + QStringLiteral("/missing/stream.m3u8");
        PlayerRequest failing;
        failing.entry = Entry(Kind::live, broken.name(), {}, fields);
        auto dead = openPage(world, state.get(), std::move(failing), QSize(1280, 720));
        waitUntil([&]() { return !dead->session()->errorText().isEmpty(); }, 60000);
        spin(400);
        shooter.shoot(*dead, QStringLiteral("53-player-error") + suffix);
        dead->closePlayer();
        dead.reset();
        spin(200);
    }
    // The loop ends in German, so English is put back for whatever runs next.
    applyLanguage(QStringLiteral("en"));
}

} // namespace shots
