// Fitting a table's columns to what they hold.
#pragma once

#include <limits>

class QTableView;

namespace kontaro {

// Widens or narrows each column to the texts of the table's first rows, up
// to `max_width`: at once when the table is on screen, otherwise the first
// time it shows. Measuring texts is what a large load's first pages cost the
// window's thread most (tens of milliseconds a table), so the pages out of
// sight wait until the user opens them.
void fit_columns_when_shown(QTableView* table, int max_width = std::numeric_limits<int>::max());

// True while a fit waits for the table to show.
bool has_pending_fit(const QTableView* table);

} // namespace kontaro
