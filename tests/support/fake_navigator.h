/*
 * Stands in for the shell: what a screen asks for lands in public fields that the test reads
 * afterwards. showDialog suspends the screen's coroutine until the dialog finishes; meanwhile the
 * test fetches the dialog with waitForDialog, fills it with type and ends it with answer, and the
 * screen goes on with the result code.
 */
#pragma once

#include "test_env.h"
#include "widgets/navigator.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <optional>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace testing_support {

// Records what a screen asks of the shell; dialogs open as windows of their own and answer when the
// test presses their buttons.
class FakeNavigator : public Navigator {
public:
    void openPlayer(PlayerRequest request) override { players.append(std::move(request)); }
    void openDetails(Entry entry, std::function<void()> play) override {
        details.append(entry);
        detailPlay = std::move(play);
    }
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry series) override {
        picked.append(series);
        // Finishes without suspending, so the test has to set the answer before the screen asks.
        co_return episodeAnswer;
    }
    QCoro::Task<int> showDialog(QDialog* shown) override {
        dialog = shown;
        ++dialogs;
        shown->show();
        const int result = co_await qCoro(shown, &QDialog::finished);
        // Deferred, so the dialog is not destroyed while its finished() signal may still be being
        // delivered.
        shown->deleteLater();
        co_return result;
    }
    void showSnack(const QString& text) override { snacks.append(text); }
    void openPage(QWidget* page) override {
        pages.append(page);
        page->show();
    }

    // The open dialog of a type, once it is shown.
    template <typename T = QDialog> T* waitForDialog(int timeoutMs = 5000) {
        // The cast is part of the condition, so a visible dialog of another type is waited out; a
        // time-out gives null.
        waitUntil([&]() { return dialog && dialog->isVisible() && qobject_cast<T*>(dialog.data()); }, timeoutMs);
        return dialog && dialog->isVisible() ? qobject_cast<T*>(dialog.data()) : nullptr;
    }
    // Presses the dialog's filled button (true) or its Cancel (false).
    static void answer(QDialog* shown, bool confirm) {
        auto* button = shown->findChild<QPushButton*>(confirm ? "dialogConfirm" : "dialogCancel");
        // Dialogs use one of two pairs of object names; if neither is found, nothing is pressed
        // and the dialog stays open.
        if (!button)
            button = shown->findChild<QPushButton*>(confirm ? "confirmAccept" : "confirmCancel");
        if (button)
            button->click();
    }
    static void type(QDialog* shown, const char* field, const QString& text) {
        if (auto* edit = shown->findChild<QLineEdit*>(field))
            edit->setText(text);
    }
    // Matches whole texts, and an equal snack from earlier in the test satisfies it at once.
    bool snackShown(const QString& text, int timeoutMs = 10000) const {
        return waitUntil([&]() { return snacks.contains(text); }, timeoutMs);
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
