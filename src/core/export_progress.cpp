#include "core/export_progress.h"

#include "core/export_error.h"

#include <algorithm>

namespace kontaro {

void ExportProgress::row_written()
{
    const qint64 written = _written.fetch_add(1, std::memory_order_relaxed) + 1;
    // Looking at the flag costs little, but not nothing, on every cell row.
    if ((written & 0xFF) == 0)
        check_cancelled();
}

void ExportProgress::check_cancelled() const
{
    if (_cancelled.load())
        throw ExportCancelled();
}

int ExportProgress::permille() const
{
    if (_packing.load())
        return -1;
    const qint64 rows = _rows.load();
    if (rows == 0)
        return 0;
    return int(std::min<qint64>(1000, _written.load(std::memory_order_relaxed) * 1000 / rows));
}

} // namespace kontaro
