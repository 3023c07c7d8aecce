#pragma once

namespace kontaro {

// Runs the application; the process entry ignores the result.
int main();

}  // namespace kontaro
