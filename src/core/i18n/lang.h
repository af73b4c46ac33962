#pragma once

#include "core/i18n/strings.h"

#include <QString>
#include <QStringList>

#include <optional>

// The English name of a language code (ISO 639-1 or 639-2, either form of the latter), for the
// 29 languages providers commonly tag; nothing for other codes. The code must be lower case.
std::optional<QString> languageName(const QString& code);
// Every code of the language a code names ("ger" gives ger, deu, de), for matching tracks tagged in
// any form; just the code itself when it names no known language.
QStringList languageCodesLike(const QString& code);
// How many codes languageName knows.
int knownLanguageCodeCount();

// The label of one audio or subtitle track in the player's menus: a known language's name in the
// language of `s`, else a real title, else the unknown code in upper case, else `numbered` with "{0}"
// taking index + 1 (a bare word such as "Audio" is followed by a space and the number).
QString trackLabel(int index, const std::optional<QString>& language, const std::optional<QString>& title,
                   const QString& numbered = QStringLiteral("Audio"), const Strings& s = Strings(QStringLiteral("en")));
