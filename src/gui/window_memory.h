// Puts the window back where the user left it and remembers it on closing:
// geometry, current tab, and the column widths and sort of each table, in
// the per-user settings store (core/window_state.h).
#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <utility>

class QTabWidget;
class QWidget;

namespace kontaro {

class InvoiceTablePage;

struct RememberedViews {
    QWidget* window = nullptr;
    QTabWidget* tabs = nullptr;
    // Each table with the name it is stored under.
    QList<std::pair<QString, InvoiceTablePage*>> tables;
};

// Restores what was stored; whatever is missing or broken stays as built,
// and the window gets `default_size` when no usable geometry was stored.
void restore_views(const RememberedViews& views, const QSize& default_size);
void remember_views(const RememberedViews& views);

} // namespace kontaro
