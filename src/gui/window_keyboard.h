// The window's keyboard: the shortcuts of the everyday commands, the order in
// which Tab visits the controls, and the accessible name and tool tip of each
// control, the tool tip naming its shortcut.
#pragma once

class QComboBox;
class QAbstractButton;
class QTabWidget;
class QWidget;

namespace kontaro {

// The controls the shortcuts act on; a null one is left out.
struct WindowControls {
    QComboBox* taxpayer = nullptr;
    QComboBox* period = nullptr;
    QAbstractButton* about = nullptr;
    QComboBox* theme = nullptr;
    QAbstractButton* load = nullptr;
    QAbstractButton* view_files = nullptr;
    QTabWidget* tabs = nullptr;
    QAbstractButton* export_excel = nullptr;
    QAbstractButton* export_pdf = nullptr;
};

// Ctrl+O clicks "Cargar XML", Ctrl+E "Exportar Excel", Ctrl+P "Generar
// Reporte PDF", F1 the "?" button, Ctrl+Q closes the window; Ctrl+1…Ctrl+9 show the tabs in order;
// Ctrl+F puts the cursor in the current page's search box (the QLineEdit
// named "search_edit"), and Esc on a page clears that box. Call it once the
// tabs are all added.
void install_window_keyboard(QWidget* window, const WindowControls& controls);

} // namespace kontaro
