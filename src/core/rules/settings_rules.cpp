/*
 * Converts stored settings into the values and texts a settings screen shows, and edits its
 * category lists. Numeric preferences go through nearest, so a stored value that is no longer
 * offered still selects an existing choice. Category names are counted and ranked by groupsOf,
 * narrowed by filterCategories and stored through toggledCategory, whose lists are treated as
 * sets. No function changes its inputs.
 */
#include "core/rules/settings_rules.h"

#include "core/i18n/strings.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// Needs a non-empty list in ascending order. The negated "less than" moves on to the later value
// when distances are equal: 20 between 0 and 40 gives 40, then stays there because 70 is further
// away.
double nearest(double stored, std::span<const double> offered) {
    double candidate = offered.front();
    for (double value : offered.subspan(1)) {
        if (!(std::abs(candidate - stored) < std::abs(value - stored)))
            candidate = value;
    }
    return candidate;
}

QString oneDecimalOrShortest(double value) {
    if (value == std::floor(value))
        return QString::number(value, 'f', 1);
    // Fifteen digits give 1.15 back as "1.15"; seventeen would show its binary rounding error.
    return QString::number(value, 'g', 15);
}

} // namespace

QString categoryOf(const Entry& entry) {
    return entry.group().isEmpty() ? kUncategorized : entry.group();
}

std::optional<QString> fmtExpiry(const std::optional<QString>& text, const QTimeZone& zone) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Empty or non-numeric text fails the conversion and ends as "nothing", just as zero and
    // negative values do.
    const qint64 seconds = text->toLongLong(&ok);
    if (!ok || seconds <= 0)
        return std::nullopt;
    // The zone decides the day: an expiry shortly after midnight UTC falls on the previous date in
    // zones to the west.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, zone);
    if (!at.isValid())
        return std::nullopt;
    const QDate day = at.date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString uiScaleValue(double stored) {
    static constexpr double offered[] = {0.9, 1.0, 1.15, 1.3};
    return oneDecimalOrShortest(nearest(stored, offered));
}

QString subSizeValue(double stored) {
    static constexpr double offered[] = {0.8, 1.0, 1.3, 1.6};
    return QString::number(nearest(stored, offered), 'f', 1);
}

QString subBackValue(int stored) {
    static constexpr double offered[] = {0, 40, 70, 100};
    return QString::number(int(nearest(stored, offered)));
}

QString subColorValue(quint32 stored) {
    const bool offered = std::find(std::begin(kSubColors), std::end(kSubColors), stored) != std::end(kSubColors);
    const quint32 shown = offered ? stored : kSubColors[0];
    // Padded to eight digits so the alpha and leading zeros keep their places. Only the digits are
    // upper-cased; the "0x" prefix stays lower case.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(shown, 8, 16, QLatin1Char('0')).toUpper();
}

QStringList groupsOf(const EntryList& entries, const EntryList& more) {
    // The hash counts but has no dependable order, so the names are also listed as they first
    // appear.
    QHash<QString, int> counts;
    QStringList order; // first appearance
    for (const EntryList* list : {&entries, &more}) {
        for (const Entry& entry : *list) {
            // Entries without a group share one count with any group really named "Uncategorized".
            const QString& name = entry.group().isEmpty() ? kUncategorized : entry.group();
            auto it = counts.find(name);
            if (it == counts.end()) {
                counts.insert(name, 1);
                order.append(name);
            } else {
                ++*it;
            }
        }
    }
    // The stable sort keeps first appearance among equal counts: groups A, B, B, C give B, A, C.
    // Cutting to the limit must come afterwards, or a large group that appears late could be lost.
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    if (order.size() > kMaxCategoryNames)
        order.resize(kMaxCategoryNames);
    return order;
}

QStringList filterCategories(const QStringList& names, const QString& filter) {
    const QString needle = filter.trimmed().toLower();
    // A blank filter hides nothing.
    if (needle.isEmpty())
        return names;
    QStringList shown;
    for (const QString& name : names) {
        if (name.toLower().contains(needle))
            shown.append(name);
    }
    return shown;
}

// Also removes duplicates from the stored list. From A, B, A, switching C on gives A, B, C, and
// switching A off gives B, as every copy is skipped. Switching on a name already present leaves it
// in its place.
QStringList toggledCategory(const QStringList& stored, const QString& name, bool on) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& item : stored) {
        if (seen.contains(item) || (!on && item == name))
            continue;
        seen.insert(item);
        result.append(item);
    }
    if (on && !seen.contains(name))
        result.append(name);
    return result;
}

// Ignores duplicates, so the count agrees with what toggledCategory would keep.
int distinctCount(const QStringList& stored) {
    return int(QSet<QString>(stored.begin(), stored.end()).size());
}

QString hiddenSummary(const Strings& strings, int hiddenCount) {
    if (hiddenCount == 0)
        return strings.t(QStringLiteral("settings.allVisible"));
    if (hiddenCount == 1)
        return strings.t(QStringLiteral("settings.oneHidden"));
    return strings.f(QStringLiteral("settings.nHidden"), hiddenCount);
}

QString parentalStatus(const Strings& strings, bool pinSet, int lockedCount) {
    // Without a PIN the number of locked categories is not mentioned, even if some are stored.
    if (!pinSet)
        return strings.t(QStringLiteral("settings.parentalSetPin"));
    if (lockedCount == 0)
        return strings.t(QStringLiteral("settings.parentalPinSet"));
    if (lockedCount == 1)
        return strings.t(QStringLiteral("settings.parentalOneLocked"));
    return strings.f(QStringLiteral("settings.parentalNLocked"), lockedCount);
}

bool isValidPin(const QString& pin) {
    // Compares with '0' to '9' directly because QChar::isDigit would also accept digits of other
    // scripts.
    return pin.size() == 4 &&
           std::all_of(pin.begin(), pin.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

const QList<CountryChoice>& countryChoices() {
    // Built on the first call and kept, so callers may hold the returned reference.
    static const QList<CountryChoice> table = {
        {"US", "United States", "settings.countryUs"}, {"GB", "United Kingdom", "settings.countryGb"},
        {"DE", "Germany", "settings.countryDe"},       {"AT", "Austria", "settings.countryAt"},
        {"CH", "Switzerland", "settings.countryCh"},   {"FR", "France", "settings.countryFr"},
        {"IT", "Italy", "settings.countryIt"},         {"ES", "Spain", "settings.countryEs"},
        {"PT", "Portugal", "settings.countryPt"},      {"NL", "Netherlands", "settings.countryNl"},
        {"BE", "Belgium", "settings.countryBe"},       {"TR", "Turkey", "settings.countryTr"},
        {"ARAB", "Arabic", "settings.countryArab"},    {"CA", "Canada", "settings.countryCa"},
        {"BR", "Brazil", "settings.countryBr"},        {"MX", "Mexico", "settings.countryMx"},
        {"RU", "Russia", "settings.countryRu"},        {"PL", "Poland", "settings.countryPl"},
        {"SE", "Sweden", "settings.countrySe"},        {"NO", "Norway", "settings.countryNo"},
        {"DK", "Denmark", "settings.countryDk"},       {"FI", "Finland", "settings.countryFi"},
        {"IN", "India", "settings.countryIn"},         {"GR", "Greece", "settings.countryGr"},
        {"RO", "Romania", "settings.countryRo"},       {"AU", "Australia", "settings.countryAu"},
    };
    return table;
}

QString maskedKey(const QString& key) {
    if (key.isEmpty())
        return {};
    // Short keys show nothing of themselves; long ones their tail, so two keys can be told apart.
    const QString tail = key.size() > 8 ? key.right(4) : QString();
    // The number of bullets is fixed and does not reveal the key's length. A key of 8 characters
    // shows bullets only, one of 9 also its last 4.
    return QString(8, QChar(0x2022)) + tail;
}
