#pragma once

#include <QList>
#include <QString>

// The guide time shifts a viewer can choose, and how one reads: "+1:30", "0:00", "−2:00" (the same
// in every language, like a clock).
namespace guide_shift {

// Every half hour from −12 to +14 hours.
QList<double> choices();
QString text(double hours);

} // namespace guide_shift
