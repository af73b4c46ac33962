/*
 * Checks that changing the stored language reaches live widgets, the flag pictures and the two
 * language pickers. LanguageFixture connects the language signal of a Settings object to
 * applyLanguage, so a setLang call travels from there to the locale, the layout direction and the
 * texts. The pickers work on the same Settings, so a test can store a code and look at the widget,
 * or choose in the widget and read the code back. The language belongs to the whole application,
 * so tests that change it build the fixture first and let its destructor restore English.
 */
#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "widgets/context_menu.h"
#include "widgets/language_picker.h"

#include "test_env.h"
#include "theme/app_language.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::TempSupportDir;
using testing_support::waitUntil;

namespace {

// Retranslates itself on the language-change event, as every screen does.
class NavLabel : public QLabel {
public:
    explicit NavLabel(QWidget* parent) : QLabel(parent) { retranslate(); }
    // Counts LanguageChange events only; the text set by the constructor is not included.
    int retranslations = 0;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++retranslations;
            retranslate();
        }
        QLabel::changeEvent(event);
    }

private:
    void retranslate() { setText(Strings::of().t(QStringLiteral("nav.live"))); }
};

// The root's part: follow the language preference.
struct LanguageFixture {
    // Declared before settings, so it is destroyed after it and the directory outlasts the object
    // that uses it.
    TempSupportDir dir;
    std::unique_ptr<Settings> settings = testing_support::isolatedSettings(dir.path());
    QMetaObject::Connection follow;

    LanguageFixture() {
        // The signal tells of later changes only, so the language already stored is applied once
        // by hand.
        applyLanguage(settings->lang());
        follow = QObject::connect(settings.get(), &Settings::langNotifierChanged, &applyLanguage);
    }
    ~LanguageFixture() {
        QObject::disconnect(follow);
        // Without this a test that ends in Arabic would leave the following ones mirrored.
        applyLanguage(QStringLiteral("en"));
    }
};

PopupMenu* openPopup() {
    // Null when no popup is open or the active one is not a PopupMenu, so callers assert on it
    // before use.
    return qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
}

} // namespace

TEST(ApplyLanguage, MirrorsAndRetranslatesTheLiveWidgetTreeWithoutRebuildingIt) {
    LanguageFixture f;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new QWidget(&window);
    sidebar->setFixedWidth(100);
    auto* content = new QWidget(&window);
    auto* nav = new NavLabel(content);
    row->addWidget(sidebar);
    row->addWidget(content, 1);
    window.resize(500, 200);
    window.show();
    ASSERT_EQ(nav->text(), QStringLiteral("Live TV"));
    ASSERT_EQ(sidebar->x(), 0);

    f.settings->setLang(QStringLiteral("ar"));
    EXPECT_EQ(nav->text(), QStringLiteral("البث المباشر"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(nav->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(QLocale().language(), QLocale::Arabic);
    // Right to left, the row's first item sits at the right edge: 500 - 100 = 400. The layout runs
    // later than the event, hence the wait.
    EXPECT_TRUE(waitUntil([&]() { return sidebar->x() == 400; }));

    f.settings->setLang(QStringLiteral("fr"));
    EXPECT_EQ(nav->text(), QStringLiteral("TV en direct"));
    EXPECT_EQ(nav->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(waitUntil([&]() { return sidebar->x() == 0; }));

    f.settings->setLang(QStringLiteral("en"));
    EXPECT_EQ(nav->text(), QStringLiteral("Live TV"));
    // One for each of ar, fr and en, all counted by the same label object.
    EXPECT_EQ(nav->retranslations, 3);
}

TEST(LangFlag, IsTwentySixByThirteenAndDrawn) {
    LangFlag flag(QStringLiteral("de"));
    EXPECT_EQ(flag.size(), QSize(26, 13));
    const QImage de = flagPixmap(QStringLiteral("de")).toImage();
    ASSERT_EQ(de.size(), QSize(26, 13));
    // Rounded corners stay clear; the stripes are drawn.
    EXPECT_LT(qAlpha(de.pixel(0, 0)), 64);
    // Three stripes in 13 px are about 4.3 px each, so row 2 lies in the top one and row 11 in the
    // bottom one.
    EXPECT_EQ(QColor(de.pixel(13, 2)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(de.pixel(13, 11)).rgb(), QColor(0xFF, 0xCE, 0x00).rgb());
    for (const char* code : {"en", "fr", "ar"})
        EXPECT_EQ(qAlpha(flagPixmap(QString::fromLatin1(code)).toImage().pixel(13, 6)), 255) << code;
    // An unknown code shows the English flag.
    EXPECT_EQ(flagPixmap(QStringLiteral("xx")).toImage(), flagPixmap(QStringLiteral("en")).toImage());
}

TEST(LanguagePillButton, MenuChecksTheStoredLanguageAndChoosingSetsIt) {
    LanguageFixture f;
    f.settings->setLang(QStringLiteral("de"));
    LanguagePillButton pill(f.settings.get());
    pill.show();
    EXPECT_EQ(pill.shownCode(), QStringLiteral("de"));
    EXPECT_EQ(pill.toolTip(), QStringLiteral("Sprache"));

    QTest::mouseClick(&pill, Qt::LeftButton);
    PopupMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    QList<bool> checks;
    for (const PopupMenuItem& item : menu->items()) {
        labels.append(item.label);
        checks.append(item.checked);
    }
    EXPECT_EQ(labels, (QStringList{"English", "Deutsch", "Français", "العربية"}));
    EXPECT_EQ(checks, (QList<bool>{false, true, false, false}));
    for (QAbstractButton* row : menu->rows())
        EXPECT_EQ(row->height(), 48);

    // Row 3 is Arabic. The pill has to store the code; the fixture's connection then applies it,
    // which changes the tooltip and direction too.
    QTest::mouseClick(menu->rows()[3], Qt::LeftButton);
    EXPECT_EQ(f.settings->lang(), QStringLiteral("ar"));
    EXPECT_EQ(pill.shownCode(), QStringLiteral("ar"));
    EXPECT_EQ(pill.toolTip(), QStringLiteral("اللغة"));
    EXPECT_EQ(pill.layoutDirection(), Qt::RightToLeft);
}

TEST(LanguagePillButton, AnUnknownStoredCodeShowsEnglishAndChecksNothing) {
    LanguageFixture f;
    f.settings->setLang(QStringLiteral("es"));
    LanguagePillButton pill(f.settings.get());
    pill.show();
    // The fallback is for display only: the stored code is still "es" at the end of the test.
    EXPECT_EQ(pill.shownCode(), QStringLiteral("en"));
    pill.openMenu();
    PopupMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    for (const PopupMenuItem& item : menu->items())
        EXPECT_FALSE(item.checked) << item.label.toStdString();
    QTest::keyClick(menu->rows()[0], Qt::Key_Escape);
    EXPECT_EQ(f.settings->lang(), QStringLiteral("es"));
}

TEST(LanguageDropdown, ShowsTheStoredLanguageAndChoosingSetsIt) {
    LanguageFixture f;
    f.settings->setLang(QStringLiteral("fr"));
    LanguageDropdown dropdown(f.settings.get());
    ASSERT_EQ(dropdown.count(), 4);
    EXPECT_EQ(dropdown.currentText(), QStringLiteral("Français"));
    EXPECT_EQ(dropdown.iconSize(), QSize(26, 13));
    EXPECT_EQ(dropdown.itemData(3).toString(), QStringLiteral("ar"));

    // Emitted by hand in place of a user's choice, since changing the index from code does not
    // send activated.
    emit dropdown.activated(3);
    EXPECT_EQ(f.settings->lang(), QStringLiteral("ar"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

    f.settings->setLang(QStringLiteral("xx"));
    // Unlike the pill, the dropdown shows no selection for a code it does not list.
    EXPECT_EQ(dropdown.currentIndex(), -1);
}
