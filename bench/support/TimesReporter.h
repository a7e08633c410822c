#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

// Whether a run stopped with an error or was skipped. Google Benchmark 1.8
// replaced Run::error_occurred (1.7, Debian 12) with Run::skipped (1.9,
// Debian 13): the overload for the member that exists is the one chosen.
template<typename R> auto RunFailed(const R& run, int) -> decltype(static_cast<bool>(run.skipped))
{
    return static_cast<bool>(run.skipped);
}

template<typename R> bool RunFailed(const R& run, long)
{
    return run.error_occurred;
}

// Google Benchmark's console report, keeping each benchmark's real time per
// iteration, in seconds, for the ratios a benchmark prints at its end. The
// key is the function's name, with "/" and the arguments when it has any:
// "BM_BmpImage", "BM_LoadShaderSource/10000".
class TimesReporter : public benchmark::ConsoleReporter {
public:
    TimesReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !RunFailed(run, 0)) {
                std::string key = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    key += "/" + run.run_name.args;
                }
                seconds[key]
                    = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
    }

    std::map<std::string, double> seconds;
};
