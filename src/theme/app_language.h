#pragma once

#include <QString>

// Makes a language the application's: its locale becomes the default, Arabic turns the whole
// interface right to left, and every window gets a language-change event to retranslate in place.
void applyLanguage(const QString& code);
