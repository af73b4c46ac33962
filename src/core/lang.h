#pragma once

#include <QString>

#include <optional>

// The English name of a language code (ISO 639-1 or 639-2, either form of the latter), for the
// 29 languages providers commonly tag; nothing for other codes. The code must be lower case.
std::optional<QString> languageName(const QString& code);
// How many codes languageName knows.
int knownLanguageCodeCount();

// The label of one audio or subtitle track in the player's menus: a known language's name, else a
// real title, else the unknown code in upper case, else kind + " " + (index + 1).
QString trackLabel(int index, const std::optional<QString>& language, const std::optional<QString>& title,
                   const QString& kind = QStringLiteral("Audio"));
