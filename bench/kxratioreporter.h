/*
 * Prints the normal tabular report and gathers real times as the runs arrive, then prints one
 * ratio line for each complete pair at the end. ReportRuns can be called many times before
 * Finalize, so m_times holds the times by name prefix and then by role until both halves of a pair
 * are known.
 */
#ifndef KXRATIOREPORTER_H
#define KXRATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

// Console output plus, for every pair "<name>/ours" and "<name>/baseline" of one run,
// the ratio ours / baseline of their real times (below 1.0: ours is faster).
class KXRatioReporter : public benchmark::ConsoleReporter
{
public:
    KXRatioReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            // With repetitions the median stands for the pair; without, the single run.
            const bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !bMedian))
                continue;
            const std::string sName = run.run_name.function_name;
            // The last slash splits the name, so "tree/load/ours" gives the pair "tree/load" and
            // the role "ours".
            const auto nSlash = sName.rfind('/');
            if (nSlash == std::string::npos)
                continue;
            const std::string sRole = sName.substr(nSlash + 1);
            if (sRole != "ours" && sRole != "baseline")
                continue;
            auto& slot = m_times[sName.substr(0, nSlash)][sRole];
            // A median replaces whatever is stored and a plain run never replaces a median; among
            // plain runs the last one wins.
            if (bMedian || !slot.bMedian)
                slot = {run.GetAdjustedRealTime(), bMedian};
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& pair : m_times) {
            const auto ours = pair.second.find("ours");
            const auto base = pair.second.find("baseline");
            // A pair with one half missing prints nothing, and neither does one whose baseline
            // time would be a zero divisor.
            if (ours == pair.second.end() || base == pair.second.end() || base->second.dTime <= 0)
                continue;
            std::printf("ratio %s: ours %.3f, baseline %.3f, ours/baseline %.3f\n", pair.first.c_str(),
                        ours->second.dTime, base->second.dTime, ours->second.dTime / base->second.dTime);
        }
    }

private:
    struct Time
    {
        double dTime = 0;
        bool bMedian = false;
    };
    std::map<std::string, std::map<std::string, Time>> m_times;
};

#endif
