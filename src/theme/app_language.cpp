/*
 * Switches the interface language at run time; the default locale and the layout direction change
 * before any event goes out, so handlers already read the new values.
 */
#include "theme/app_language.h"

#include "core/i18n/strings.h"
#include "theme/appearance.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

void applyLanguage(const QString& code) {
    const AppLang& lang = appLangFor(code);
    QLocale::setDefault(lang.locale());
    QGuiApplication::setLayoutDirection(lang.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Widgets follow the new default locale on this event.
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &localeChange);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &languageChange);
    }
    // Emitted last, so listeners run after the windows have handled their event.
    emit Appearance::notifier().languageChanged();
}
