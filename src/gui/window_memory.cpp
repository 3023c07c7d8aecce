/*
 * Each function builds its own WindowState and passes window, tab and table state through it. A
 * table gets its header back only under the name it was saved with.
 */
#include "gui/window_memory.h"

#include "core/window_state.h"
#include "gui/invoice_table_page.h"

#include <QTabWidget>
#include <QWidget>

namespace kontaro {

void restore_views(const RememberedViews& views, const QSize& default_size)
{
    const WindowState state;
    // restoreGeometry() also keeps the window on a screen that still exists.
    const QByteArray geometry = state.geometry();
    // Stored bytes that restoreGeometry() rejects are treated like missing ones.
    if (geometry.isEmpty() || !views.window->restoreGeometry(geometry))
        views.window->resize(default_size);
    // The tabs must be added beforehand, since their count is read here.
    if (views.tabs)
        views.tabs->setCurrentIndex(state.last_tab(views.tabs->count()));
    for (const auto& [name, page] : views.tables)
        page->restore_header_state(state.table_header(name));
}

void remember_views(const RememberedViews& views)
{
    WindowState state;
    state.set_geometry(views.window->saveGeometry());
    if (views.tabs)
        state.set_last_tab(views.tabs->currentIndex());
    for (const auto& [name, page] : views.tables)
        state.set_table_header(name, page->header_state());
}

} // namespace kontaro
