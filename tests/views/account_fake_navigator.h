#pragma once

#include "test_env.h"
#include "widgets/navigator.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace views_test {

// The shell's side of navigation for screen tests: dialogs open as windows of their own and close
// when the test presses their buttons; short messages are recorded.
class FakeNavigator : public Navigator {
public:
    void openPlayer(PlayerRequest) override { ++playersOpened; }
    void openDetails(Entry, std::function<void()>) override {}
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry) override { co_return std::nullopt; }
    QCoro::Task<int> showDialog(QDialog* dialog) override {
        ++dialogsShown;
        current = dialog;
        dialog->show();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        dialog->deleteLater();
        co_return result;
    }
    void showSnack(const QString& text) override { snacks.append(text); }

    // The open dialog of a type, once it is shown.
    template <typename T = QDialog> T* waitForDialog(int timeoutMs = 5000) {
        testing_support::waitUntil(
            [&]() { return current && current->isVisible() && qobject_cast<T*>(current.data()); }, timeoutMs);
        return current && current->isVisible() ? qobject_cast<T*>(current.data()) : nullptr;
    }
    // Presses the dialog's filled button (true) or its Cancel (false).
    static void answer(QDialog* dialog, bool confirm) {
        auto* button = dialog->findChild<QPushButton*>(confirm ? "dialogConfirm" : "dialogCancel");
        if (!button)
            button = dialog->findChild<QPushButton*>(confirm ? "confirmAccept" : "confirmCancel");
        if (button)
            button->click();
    }
    static void type(QDialog* dialog, const char* field, const QString& text) {
        if (auto* edit = dialog->findChild<QLineEdit*>(field))
            edit->setText(text);
    }
    bool snackShown(const QString& text, int timeoutMs = 10000) const {
        return testing_support::waitUntil([&]() { return snacks.contains(text); }, timeoutMs);
    }

    QStringList snacks;
    QPointer<QDialog> current;
    int dialogsShown = 0;
    int playersOpened = 0;
};

} // namespace views_test
