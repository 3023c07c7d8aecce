// Where the user left the window, kept in the per-user settings store beside
// the RFC and the theme: its geometry, the last tab, the header of each table
// (column widths and sort) and the last folder of each file dialog. A value
// that is missing or cannot be used reads as nothing, so the window falls
// back to its defaults without a word.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace kontaro {

class WindowState {
public:
    WindowState();

    // QWidget::saveGeometry()'s bytes; empty when none.
    QByteArray geometry() const;
    void set_geometry(const QByteArray& geometry);

    // The index of the last tab shown, or 0 when none was stored or it is not
    // below `tab_count`.
    int last_tab(int tab_count) const;
    void set_last_tab(int index);

    // The stored header (column widths and sort) of the table named `table`.
    QByteArray table_header(const QString& table) const;
    void set_table_header(const QString& table, const QByteArray& state);

    // The folder the dialog named `dialog` last showed, or empty when none was
    // stored or it is no longer a folder.
    QString last_folder(const QString& dialog) const;
    // Remembers the folder of `chosen`, a file or a folder the user picked;
    // the folder itself when `chosen` is one.
    void remember_folder(const QString& dialog, const QString& chosen);

private:
    QSettings _store;
};

} // namespace kontaro
