#pragma once
// Figures every benchmark reports: the median of its repeats.
#include <algorithm>
#include <vector>

// The middle value of the repeats (the upper one of an even count); 0 when there are none.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
