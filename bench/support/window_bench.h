// The frame shared by the benchmarks that drive the window.
#pragma once

#include <QString>

#include <functional>

namespace kontaro::bench {

// Runs `measure` once per corpus with no display and a throw-away settings
// folder, so the user's own settings are never touched. The corpora come
// from --corpus or KONTARO_BENCH_CORPUS, the runs from --runs or
// KONTARO_BENCH_RUNS (else `default_runs`). The exit status: 2 without a
// corpus, 1 when a measure fails, else 0.
int run_window_benchmark(int argc, char** argv, const char* program, int default_runs,
                         const std::function<int(const QString& corpus, int runs)>& measure);

} // namespace kontaro::bench
