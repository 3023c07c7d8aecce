// kontaro-batch: the headless command over the same scan and exports.
#pragma once

#include <QStringList>

namespace kontaro {

// Runs the command with its arguments (without the program name); returns
// the exit status: 0 done, 1 an output could not be written, 2 usage error.
int run_batch(const QStringList& arguments);

}  // namespace kontaro
