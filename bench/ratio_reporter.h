// bench/ratio_reporter.h
// What every benchmark here shares: a console reporter that keeps each benchmark's time so that
// ratios against a baseline measured in the same run can be printed after the table, and a main
// that runs interleaved repetitions.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace orv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the ratios once every benchmark has run.
    using Printer = std::function<void(const RatioReporter&)>;
    explicit RatioReporter(Printer print) : print_(std::move(print)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median of each; otherwise the single run.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
            if (median || !medians_.contains(key)) times_[key] = run.GetAdjustedRealTime();
            if (median) medians_.insert(key);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        print_(*this);
    }

    // Time of the benchmark `name` ("Name" or "Name/arg") in its own unit; 0 when it did not run.
    double Time(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }

private:
    Printer print_;
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

// Runs the registered benchmarks. Interleaved repetitions keep a busy machine from favouring one
// side; flags given on the command line come later and win.
inline int RunWithRatios(int argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char reportAggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleave, reportAggregates});
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace orv::bench
