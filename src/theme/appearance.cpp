/*
 * Holds the one notifier, created on first use, and connects callbacks to it with the owner as
 * context, so Qt drops them with the owner.
 */
#include "theme/appearance.h"

Appearance& Appearance::notifier() {
    static Appearance instance;
    return instance;
}

void followLanguage(QObject* owner, std::function<void()> retranslate) {
    QObject::connect(&Appearance::notifier(), &Appearance::languageChanged, owner, std::move(retranslate));
}

void followTheme(QObject* owner, std::function<void()> restyle) {
    QObject::connect(&Appearance::notifier(), &Appearance::themeChanged, owner, std::move(restyle));
}
