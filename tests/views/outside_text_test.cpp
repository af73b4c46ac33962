// Names and texts that come from a provider, the panel or the film database are shown as written:
// a label that guessed rich text would turn "<b>Bold</b> & <i>x" into a bold "Bold & x".
#include "app_world.h"
#include "core/state/app_state.h"
#include "fake_navigator.h"
#include "theme/app_language.h"
#include "theme/app_theme.h"
#include "views/detail_modal.h"
#include "views/guide_list.h"
#include "views/guide_view.h"
#include "views/playlists_view.h"
#include "views/settings_view.h"
#include "widgets/switch_toggle.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <functional>

using namespace testing_support;

namespace {

// It holds a closed tag, a bare ampersand and an unclosed tag, so a label that reads markup would
// change each of the three.
const QString kRaw = QStringLiteral("<b>Bold</b> & <i>x");

// QJsonDocument takes an array or an object through different constructors. The kind is picked
// here so that one helper serves both the stream lists and the detail answers.
std::string json(const QJsonValue& value) {
    return (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// What a label shows: its text, or what is left of it when the label reads it as rich text.
QString shownText(const QLabel* label) {
    const Qt::TextFormat format = label->textFormat();
    // An AutoText label decides by the same Qt guess used here, so plain-looking text comes back
    // untouched and the rest goes through the HTML step below.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Every label under `root` that shows something of the raw text, as it shows it.
QStringList labelsShowingIt(const QWidget* root) {
    QStringList found;
    // The search is for the bare word because it survives both ways of reading the text. A label
    // that lost the tags is still collected, and the test can then fail on it.
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (shownText(label).contains(QStringLiteral("Bold")))
            found.append(shownText(label));
    return found;
}

// Puts the same raw text into the stream names, film plot, programme, release notes and playlist
// name, then signs in so the state has loaded them before a view opens.
class OutsideTextTest : public AppWorld {
protected:
    void SetUp() override {
        applyLanguage("en");
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
        openWorld("alice", "secret", 0, 0, 0, 0);
        const QString name = kRaw;
        provider->setAnswer(
            "get_live_streams",
            json(QJsonArray{QJsonObject{{"name", name}, {"stream_id", 1001}, {"category_id", "1"}}}));
        provider->setAnswer(
            "get_vod_streams",
            json(QJsonArray{QJsonObject{{"name", name}, {"stream_id", 2001}, {"category_id", "1"}}}));
        provider->setDetail("get_vod_info", "2001", json(QJsonObject{{"info", QJsonObject{{"plot", name}}}}));
        // The programme starts 600 seconds ago and ends 600 seconds from now, so it is the one on
        // air while the test runs.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        provider->setDetail(
            "get_short_epg", "1001",
            json(QJsonObject{
                {"epg_listings", QJsonArray{QJsonObject{{"title", name},
                                                        {"description", name},
                                                        {"start_timestamp", QString::number(now - 600)},
                                                        {"stop_timestamp", QString::number(now + 600)}}}}}));
        panel->setVersion("9.9.9", "https://example.com/get", kRaw.toStdString());
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        state->providerTimeoutMs = 5000;
        state->providerListTimeoutMs = 5000;
        await(state->addPlaylistAndLogin(kRaw, "secret", "alice"));
        // Later places read the first film and the first guide row, so loading must be over. A
        // fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(
            waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 10000));
        ASSERT_EQ(state->library().live().size(), 1);
        ASSERT_EQ(state->library().movies().size(), 1);
    }
    void TearDown() override {
        // The widget was built with raw pointers to the state and settings, so it goes before the
        // world that owns them is closed.
        shown.reset();
        closeWorld();
    }

    // Hands ownership to `shown` and returns a raw pointer, valid until `shown` is reset or
    // replaced. EXPECT is used because ASSERT needs a function returning void.
    template <typename View> View* show(std::unique_ptr<View> view) {
        View* raw = view.get();
        raw->resize(1100, 800);
        raw->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(raw));
        shown = std::move(view);
        return raw;
    }

    FakeNavigator nav;
    std::unique_ptr<QWidget> shown;
};

} // namespace

TEST_F(OutsideTextTest, ShownAsWrittenInEveryPlace) {
    struct Place {
        const char* name;
        // Opens the place and returns the widget whose labels show the text, once they do.
        std::function<QWidget*()> open;
        // What the place paints itself (not through a label), when anything.
        std::function<QStringList(QWidget*)> painted;
    };
    const QList<Place> places = {
        {"playlist card and its delete question",
         [&]() -> QWidget* {
             auto* view = show(std::make_unique<PlaylistsView>(state.get(), settings.get(), &nav));
             // A null return stands for "did not open in time"; the loop below turns it into a
             // failure carrying the place's name.
             if (!waitUntil([&]() { return view->cards().size() == 1; }))
                 return nullptr;
             view->cards().front()->deleteButton()->click();
             return waitUntil([&]() { return nav.dialog != nullptr; }) ? nav.dialog.data() : nullptr;
         },
         [&](QWidget*) {
             // The argument here is the delete dialog, so the card is reached through the view
             // still held in `shown`.
             auto* view = static_cast<PlaylistsView*>(shown.get());
             return QStringList{view->cards().front()->row().name};
         }},
        {"detail sheet",
         [&]() -> QWidget* {
             auto* sheet = show(std::make_unique<DetailModal>(
                 state->library().movies().first(), []() {}, state.get(), &nav));
             // The sheet appears before its details arrive. Waiting for a non-empty plot keeps the
             // check from reading it too early.
             return waitUntil([&]() { return sheet->enrichFinished() && !sheet->plot().isEmpty(); }, 10000)
                        ? sheet
                        : nullptr;
         },
         [](QWidget* root) { return QStringList{static_cast<DetailModal*>(root)->plot()}; }},
        {"release notes",
         [&]() -> QWidget* {
             auto* view = show(std::make_unique<SettingsView>(state.get(), settings.get(), &nav));
             auto* check = view->findChild<QPushButton*>("updateCheck");
             if (!check)
                 return nullptr;
             check->click();
             auto* notes = view->findChild<QLabel*>("updateNotes");
             // The label is looked up once, after the click, so the null test guards the poll if
             // it was not found.
             return waitUntil([&]() { return notes && notes->isVisible(); }, 10000) ? view : nullptr;
         },
         {}},
        {"guide row",
         [&]() -> QWidget* {
             auto* view = show(std::make_unique<GuideView>(state.get(), settings.get(), &nav));
             // The row's programme comes from a separate guide answer, so the wait is on the text
             // of row 0 and not on the row itself.
             return waitUntil(
                        [&]() { return view->channels()->programmeText(0).contains(QStringLiteral("Bold")); },
                        10000)
                        ? view
                        : nullptr;
         },
         [&](QWidget* root) {
             auto* view = static_cast<GuideView*>(root);
             return QStringList{view->channels()->entryAt(0).name(), view->channels()->programmeText(0)};
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        // Clearing the last dialog makes the wait in the playlist place see a new one.
        nav.dialog = nullptr;
        QWidget* root = place.open();
        ASSERT_NE(root, nullptr);
        QStringList texts = labelsShowingIt(root);
        if (place.painted)
            texts += place.painted(root);
        // Without this branch a place that shows nothing would pass, because the loop below would
        // have nothing to check.
        if (texts.isEmpty()) {
            QStringList all;
            for (const QLabel* label : root->findChildren<QLabel*>())
                all.append(shownText(label));
            ADD_FAILURE() << "the text is shown nowhere; the labels show:\n  "
                          << all.join("\n  ").toStdString();
        }
        // Containing is enough, since a label may put the name inside a sentence, as the delete
        // question does.
        for (const QString& text : texts)
            EXPECT_TRUE(text.contains(kRaw)) << text.toStdString();
        // An open question is turned down before the view that asked it is destroyed.
        if (nav.dialog)
            nav.dialog->reject();
        shown.reset();
    }
}
