// Summaries of per-round figures shared by the benchmarks.
#ifndef BENCH_STATS_H
#define BENCH_STATS_H

#include <algorithm>
#include <vector>

namespace bench {

struct Stat {
    double median = 0, min = 0, max = 0;
};

inline Stat stat_of(std::vector<double> v)
{
    Stat s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.min = v.front();
    s.max = v.back();
    return s;
}

// A[i] / B[i] for each round both have (0 where B[i] is 0).
inline std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return r;
}

} // namespace bench

#endif
