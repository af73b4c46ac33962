/*
 * Builds the start-up screen once, in its constructor: a picture, the program name and a spinner
 * stacked in one column, with sizes taken from a constant style record.
 */
#include "app/splash_screen.h"

#include "widgets/brand.h"
#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
struct SplashStyle {
    int picture = 120;
    int fallbackGlyph = 48;
    int gapBelowPicture = 20;
    int gapBelowName = 24;
    TextLook name{20, QFont::Bold};
    int spinner = 28;
    double spinnerStroke = 2.5;
};
constexpr SplashStyle kStyle{};
} // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splash"));
    auto* column = new QVBoxLayout(this);
    // This stretch and the one after the spinner share the spare height equally, so the group
    // stays vertically centred whatever the window's size.
    column->addStretch(1);
    column->addWidget(new BrandMark(kStyle.picture, kStyle.fallbackGlyph, true, this), 0, Qt::AlignHCenter);
    column->addSpacing(kStyle.gapBelowPicture);
    auto* name = new QLabel(QStringLiteral("Kestrova Player"), this);
    setTextLook(name, kStyle.name);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(kStyle.gapBelowName);
    column->addWidget(new CircularProgress(kStyle.spinner, kStyle.spinnerStroke, this), 0, Qt::AlignHCenter);
    column->addStretch(1);
}
