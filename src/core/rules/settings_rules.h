#pragma once

#include "core/xtream/models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class Strings;

// The settings screen's rules: values in, values out, no widgets.

// The category name an entry is counted under.
inline const QString kUncategorized = QStringLiteral("Uncategorized");
QString categoryOf(const Entry& entry);

// Category lists keep the most populated names only.
inline constexpr int kMaxCategoryNames = 200;

// An account's expiry text (Unix seconds) as a local year-month-day date in `zone`; nothing means
// "never" (absent, empty, not a number, zero or negative).
std::optional<QString> fmtExpiry(const std::optional<QString>& text,
                                 const QTimeZone& zone = QTimeZone::systemTimeZone());

// The drop-down value nearest to a stored preference; of two equally close values the larger wins.
QString uiScaleValue(double stored);
QString subSizeValue(double stored);
QString subBackValue(int stored);
// "0xAARRGGBB" of the stored colour when it is one of the offered colours, else white.
QString subColorValue(quint32 stored);
// The colours the subtitle drop-down offers, in its order.
inline constexpr quint32 kSubColors[] = {0xFFFFFFFF, 0xFFFFEB3B, 0xFF00E5FF, 0xFF00E676, 0xFFFF9800};

// Category names of the given lists, most entries first (first appearance breaks ties), at most 200.
QStringList groupsOf(const EntryList& entries, const EntryList& more = {});

// The names whose lower case holds the trimmed, lower-cased filter, in list order.
QStringList filterCategories(const QStringList& names, const QString& filter);
// A stored list read as a set with one name added or removed; first additions keep their order.
QStringList toggledCategory(const QStringList& stored, const QString& name, bool on);
// The number of distinct names in a stored list.
int distinctCount(const QStringList& stored);

// "All categories visible." / "1 category hidden." / "{n} categories hidden."
QString hiddenSummary(const Strings& strings, int hiddenCount);
// The parental section's status line.
QString parentalStatus(const Strings& strings, bool pinSet, int lockedCount);

// A four-digit PIN: exactly four decimal digits.
bool isValidPin(const QString& pin);

// Countries of the discovery lists: code and fixed English name, in drop-down order.
struct CountryChoice {
    const char* code;
    const char* name;    // in English
    const char* nameKey; // its string-table key, for the viewer's language
};
const QList<CountryChoice>& countryChoices();

// A key shown without giving it away: bullets and its last four characters at most.
QString maskedKey(const QString& key);
