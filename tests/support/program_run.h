// Running one of the built programs as a user runs it, with no window system.
#pragma once

#include <QString>
#include <QStringList>

namespace kontaro::test {

struct ProgramRun {
    int status = -1; // -2 when the program crashed
    QString out;
    QString err;
};

// Runs the program `name` built beside the tests' folder with no display and
// no offscreen platform: both programs must answer without a window system
// wherever they need none. A program that is missing or outlives
// `timeout_ms` gives status -1 and says so in `err`.
ProgramRun run_built_program(const QString& name, const QStringList& arguments, int timeout_ms);

} // namespace kontaro::test
