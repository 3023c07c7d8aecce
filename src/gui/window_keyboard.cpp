#include "gui/window_keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>

#include <functional>

namespace kontaro {

namespace {

// "Cargar XML (Ctrl+O)", with the shortcut as the desktop writes it.
QString with_shortcut(const QString& text, const QKeySequence& keys)
{
    return text + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + u')';
}

void add_window_action(QWidget* window, const QKeySequence& keys, const std::function<void()>& run)
{
    auto* action = new QAction(window);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, run);
    window->addAction(action);
}

// A button's command on a key: the click goes through the button, so a
// disabled button ignores the key as it ignores the mouse.
void bind_button(QWidget* window, QAbstractButton* button, const QKeySequence& keys,
                 const QString& accessible_name, const QString& description)
{
    if (button == nullptr)
        return;
    button->setAccessibleName(accessible_name);
    button->setToolTip(with_shortcut(description, keys));
    add_window_action(window, keys, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
}

QLineEdit* search_box(QWidget* page)
{
    return page ? page->findChild<QLineEdit*>(QStringLiteral("search_edit")) : nullptr;
}

void describe_page(QWidget* page, const QString& tab_name)
{
    const QKeySequence find(QKeySequence::Find);
    if (QLineEdit* search = search_box(page)) {
        search->setAccessibleName(QStringLiteral("Buscar en ") + tab_name);
        search->setToolTip(
            QStringLiteral("Filtra las filas con una expresión regular, en todas las columnas "
                           "(%1; Esc la borra)")
                .arg(find.toString(QKeySequence::NativeText)));
        // Esc anywhere on the page, the table included, clears the search.
        auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), page);
        clear->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(clear, &QShortcut::activated, search, &QLineEdit::clear);
    }
    for (QAbstractItemView* view : page->findChildren<QAbstractItemView*>()) {
        // Tab leaves the table for the next control; the arrows move between cells.
        view->setTabKeyNavigation(false);
        if (view->accessibleName().isEmpty())
            view->setAccessibleName(QStringLiteral("Tabla de ") + tab_name);
        if (view->toolTip().isEmpty())
            view->setToolTip(QStringLiteral("Clic en un encabezado para ordenar"));
    }
}

} // namespace

void install_window_keyboard(QWidget* window, const WindowControls& controls)
{
    bind_button(window, controls.load, QKeySequence::Open, QStringLiteral("Cargar XML"),
                QStringLiteral("Carga archivos XML o una carpeta completa"));
    bind_button(window, controls.export_excel, QKeySequence(Qt::CTRL | Qt::Key_E),
                QStringLiteral("Exportar Excel"), QStringLiteral("Guarda el libro de Excel"));
    bind_button(window, controls.export_pdf, QKeySequence::Print,
                QStringLiteral("Generar Reporte PDF"),
                QStringLiteral("Guarda el reporte PDF de una página"));
    bind_button(window, controls.about, QKeySequence::HelpContents,
                QStringLiteral("Acerca de Kontaro"), QStringLiteral("Acerca de Kontaro"));
    // Ctrl+Q closes the window, as the close button does.
    add_window_action(window, QKeySequence(Qt::CTRL | Qt::Key_Q), [window] { window->close(); });
    if (controls.theme) {
        controls.theme->setAccessibleName(QStringLiteral("Tema"));
        controls.theme->setToolTip(QStringLiteral("Tema de la ventana: sistema, claro u oscuro"));
    }

    if (QTabWidget* tabs = controls.tabs) {
        tabs->setAccessibleName(QStringLiteral("Páginas"));
        for (int i = 0; i < tabs->count() && i < 9; ++i) {
            const QKeySequence keys(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i));
            const QString name = tabs->tabText(i).remove(u'&');
            tabs->setTabToolTip(i, with_shortcut(name, keys));
            describe_page(tabs->widget(i), name);
            add_window_action(window, keys, [tabs, i] { tabs->setCurrentIndex(i); });
        }
        add_window_action(window, QKeySequence::Find, [tabs] {
            if (QLineEdit* search = search_box(tabs->currentWidget())) {
                search->setFocus(Qt::ShortcutFocusReason);
                search->selectAll();
            }
        });
    }

    // Tab follows the window from top to bottom: the header, the load
    // button, the tabs and the current page, then the export row.
    QList<QWidget*> chain;
    for (QWidget* widget :
         {static_cast<QWidget*>(controls.taxpayer), static_cast<QWidget*>(controls.period),
          static_cast<QWidget*>(controls.theme), static_cast<QWidget*>(controls.about),
          static_cast<QWidget*>(controls.load), static_cast<QWidget*>(controls.view_files),
          static_cast<QWidget*>(controls.tabs)}) {
        if (widget)
            chain.append(widget);
    }
    if (controls.tabs) {
        for (int i = 0; i < controls.tabs->count(); ++i) {
            QWidget* page = controls.tabs->widget(i);
            if (QLineEdit* search = search_box(page)) {
                chain.append(search);
                // A page's own boxes and tables; a combo box's list lives in
                // a pop-up window of its own and stays out of the chain.
                for (QComboBox* box : page->findChildren<QComboBox*>())
                    chain.append(box);
                for (QTableView* view : page->findChildren<QTableView*>())
                    chain.append(view);
            }
        }
    }
    for (QWidget* widget : {static_cast<QWidget*>(controls.export_excel),
                            static_cast<QWidget*>(controls.export_pdf)}) {
        if (widget)
            chain.append(widget);
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

} // namespace kontaro
