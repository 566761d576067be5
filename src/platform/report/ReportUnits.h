#pragma once
// Layouts are stored in thousandths of a millimetre (micrometres); a report may speak another unit
// (the inch) for values set at run time, converted once on the way in.
#include <QtGlobal>

enum class ReportUnit { Micrometre, Millimetre, Inch, Point };

namespace ReportUnits {

constexpr double micrometresPer(ReportUnit unit)
{
    switch (unit) {
    case ReportUnit::Micrometre: return 1.0;
    case ReportUnit::Millimetre: return 1000.0;
    case ReportUnit::Inch: return 25400.0;
    case ReportUnit::Point: return 25400.0 / 72.0;
    }
    return 1.0;
}

inline int toMicrometres(double value, ReportUnit unit) { return qRound(value * micrometresPer(unit)); }
inline double fromMicrometres(int micrometres, ReportUnit unit) { return micrometres / micrometresPer(unit); }
inline int mm(double millimetres) { return toMicrometres(millimetres, ReportUnit::Millimetre); }
inline int points(double pt) { return toMicrometres(pt, ReportUnit::Point); }

} // namespace ReportUnits
