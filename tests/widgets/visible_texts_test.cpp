// The check for English left after a change of language finds it wherever a viewer would meet it, and
// leaves alone what follows the language and what comes from data.
#include "theme/app_language.h"
#include "theme/appearance.h"
#include "visible_texts.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Paints one text itself, as the cards and rows do.
class Painted : public QWidget {
public:
    explicit Painted(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
        setMinimumSize(300, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }

private:
    QString _text;
};

// A small screen: the parts named in `english` keep an English literal, the others follow the language.
std::unique_ptr<QWidget> screen(const QString& english) {
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    auto* title = new QLabel(root.get());
    auto* button = new QPushButton(root.get());
    auto* name = new QLabel(QStringLiteral("Zdata film"), root.get());
    column->addWidget(title);
    column->addWidget(button);
    column->addWidget(name);
    const QString painted = english == "painted" ? QStringLiteral("Frobnicated in the house") : QStringLiteral("42");
    column->addWidget(new Painted(painted, root.get()));
    const auto retranslate = [=]() {
        const Strings s = Strings::of();
        title->setText(english == "label" ? QStringLiteral("Warming up the frobnicator…")
                                          : s.t(QStringLiteral("nav.movies")));
        button->setText(english == "key" ? Strings(QStringLiteral("en")).t(QStringLiteral("common.retry"))
                                         : s.t(QStringLiteral("common.retry")));
        button->setToolTip(english == "tooltip" ? QStringLiteral("Frobnicate the channel")
                                                : s.t(QStringLiteral("nav.live")));
    };
    if (english != "stuck")
        followLanguage(root.get(), retranslate);
    retranslate();
    root->resize(400, 200);
    root->show();
    return root;
}

QStringList problemsOf(QWidget* root) {
    return visible_texts::englishAfterSwitch(root, {QStringLiteral("Zdata film")}, applyLanguage,
                                             []() { QApplication::processEvents(); });
}

} // namespace

struct LeftCase {
    const char* where;
    const char* expected; // a part of every problem line, or nothing when none is expected
    int lines;
};

class EnglishLeft : public testing::TestWithParam<LeftCase> {};

TEST_P(EnglishLeft, IsFoundWhereAViewerMeetsIt) {
    const LeftCase& c = GetParam();
    auto root = screen(QString::fromUtf8(c.where));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    const QStringList problems = problemsOf(root.get());
    EXPECT_EQ(problems.size(), c.lines) << problems.join("\n").toStdString();
    for (const QString& line : problems)
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.expected))) << line.toStdString();
}

// One line per other language for each text left; a screen that does not follow the change at all
// keeps all three of its table texts.
INSTANTIATE_TEST_SUITE_P(
    Table, EnglishLeft,
    testing::Values(LeftCase{"none", "", 0},
                    LeftCase{"label", "\"Warming up the frobnicator…\" (painted) stayed", 3},
                    LeftCase{"painted", "\"Frobnicated in the house\" (painted) stayed", 3},
                    LeftCase{"tooltip", "tooltip) stayed", 3},
                    LeftCase{"key", "is the English of common.retry", 3}, LeftCase{"stuck", "English of", 9}));

TEST(EnglishLeftNames, DataAndTextsEveryLanguageSharesAreNotEnglishLeft) {
    const visible_texts::DataNames names({QStringLiteral("Demo Channel 1"), QStringLiteral("Zdata")});
    const QSet<QString> english = {QStringLiteral("Demo Channel 1"), QStringLiteral("Demo Channel…"),
                                   QStringLiteral("Zdata · 2020"), QStringLiteral("OK then"),
                                   QStringLiteral("Direct3D 11")};
    const QList<visible_texts::Shown> shown = {{QStringLiteral("Demo Channel 1"), "a name"},
                                               {QStringLiteral("Demo Channel…"), "a name cut short"},
                                               {QStringLiteral("Zdata · 2020"), "a name with a year"},
                                               {QStringLiteral("Direct3D 11"), "a text the tables share"},
                                               {QStringLiteral("OK then"), "an English literal"},
                                               {QStringLiteral("Danach: Zdata"), "a translated text"}};
    EXPECT_EQ(visible_texts::englishLeft(shown, QStringLiteral("de"), english, names),
              QStringList{"\"OK then\" (an English literal) stayed as in English"});
    // The English of a key with its placeholder filled is found without an English rendering.
    EXPECT_EQ(visible_texts::englishLeft({{QStringLiteral("Next: Zdata"), "a guide row"}}, QStringLiteral("de"), {},
                                         names),
              QStringList{"\"Next: Zdata\" (a guide row) is the English of guide.next"});
}
