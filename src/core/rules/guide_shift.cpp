/*
 * Lists the selectable shifts in half-hour steps and formats a shift as signed hours and minutes.
 */
#include "core/rules/guide_shift.h"

#include <cmath>

namespace guide_shift {

QList<double> choices() {
    QList<double> out;
    for (int half = -24; half <= 28; ++half)
        out.append(half / 2.0);
    return out;
}

QString text(double hours) {
    // Rounding comes before the sign, so a shift under half a minute reads "0:00"; -1.5 gives 90
    // minutes and "−1:30".
    const long minutes = std::lround(std::abs(hours) * 60);
    const QString sign = minutes == 0 ? QString() : hours < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    return sign + QString::number(minutes / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace guide_shift
