#pragma once

#include "widgets/navigator.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <optional>

namespace testing_support {

// Records what a screen asks of the shell; dialogs are shown as they are and answer when closed.
class FakeNavigator : public Navigator {
public:
    void openPlayer(PlayerRequest request) override { players.append(std::move(request)); }
    void openDetails(Entry entry, std::function<void()> play) override {
        details.append(entry);
        detailPlay = std::move(play);
    }
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry series) override {
        picked.append(series);
        co_return episodeAnswer;
    }
    QCoro::Task<int> showDialog(QDialog* shown) override {
        dialog = shown;
        ++dialogs;
        shown->show();
        const int result = co_await qCoro(shown, &QDialog::finished);
        shown->deleteLater();
        co_return result;
    }
    void showSnack(const QString& text) override { snacks.append(text); }
    void openPage(QWidget* page) override {
        pages.append(page);
        page->show();
    }

    QList<PlayerRequest> players;
    QList<Entry> details;
    std::function<void()> detailPlay;
    QList<Entry> picked;
    std::optional<Episode> episodeAnswer;
    QPointer<QDialog> dialog;
    int dialogs = 0;
    QStringList snacks;
    QList<QPointer<QWidget>> pages;
};

} // namespace testing_support
