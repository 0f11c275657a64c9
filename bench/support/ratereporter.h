#pragma once

// The comparison benchmarks' reporting: each benchmark's rate from one counter (the median when it
// ran several times) and the closing line that sets two rates against a target ratio.
#include <benchmark/benchmark.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class cRateReporter : public benchmark::ConsoleReporter
{
public:
    // counter: "items_per_second", "bytes_per_second".
    explicit cRateReporter(std::string counter) : mCounter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find(mCounter);
            if (it == run.counters.end())
                continue;
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !mMedians.count(name)))
                mRates[name] = it->second.value;
            if (median)
                mMedians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 for a benchmark that did not run.
    double Rate(const std::string& function) const
    {
        const auto it = mRates.find(function);
        return it == mRates.end() ? 0 : it->second;
    }

    // "<label>: 0.57 (target: at least 0.50) met", when both benchmarks ran.
    void PrintRatio(const std::string& label, const std::string& measured, const std::string& reference,
                    double target) const
    {
        const double m = Rate(measured), r = Rate(reference);
        if (m <= 0 || r <= 0)
            return;
        std::cout << label << ": " << std::fixed << std::setprecision(2) << m / r << " (target: at least "
                  << target << ") " << (m / r >= target ? "met" : "NOT MET") << std::endl;
    }

private:
    std::string mCounter;
    std::map<std::string, double> mRates;
    std::set<std::string> mMedians;
};
