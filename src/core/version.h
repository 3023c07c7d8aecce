// The application's version, set once in the top CMakeLists.txt.
#pragma once

#include <QString>

namespace kontaro {

// "1.0.0".
QString application_version();

} // namespace kontaro
