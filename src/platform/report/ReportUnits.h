#pragma once
// Layouts are stored in thousandths of a millimetre (micrometres); a report may speak another unit
// (the inch) for values set at run time, converted once on the way in.
#include <QtGlobal>

enum class ReportUnit { Micrometre, Millimetre, Inch, Point };

namespace ReportUnits {

constexpr double micrometresPerInch = 25400.0;

constexpr double micrometresPer(ReportUnit unit)
{
    switch (unit) {
    case ReportUnit::Micrometre: return 1.0;
    case ReportUnit::Millimetre: return 1000.0;
    case ReportUnit::Inch: return micrometresPerInch;
    case ReportUnit::Point: return micrometresPerInch / 72.0;
    }
    return 1.0;
}

inline int toMicrometres(double value, ReportUnit unit) { return qRound(value * micrometresPer(unit)); }
inline double fromMicrometres(int micrometres, ReportUnit unit) { return micrometres / micrometresPer(unit); }
inline int mm(double millimetres) { return toMicrometres(millimetres, ReportUnit::Millimetre); }
inline int points(double pt) { return toMicrometres(pt, ReportUnit::Point); }

// Devices count in dots per inch: a length in device dots at that resolution, and the dots a
// micrometre covers.
constexpr double dotsToMicrometres(double dots, double dotsPerInch) { return dots * micrometresPerInch / dotsPerInch; }
constexpr double dotsPerMicrometre(double dotsPerInch) { return dotsPerInch / micrometresPerInch; }

} // namespace ReportUnits
