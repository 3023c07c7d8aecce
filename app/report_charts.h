#pragma once

namespace kontaro {
}  // namespace kontaro
