#include "gui/user_dialogs.h"

#include "core/window_state.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>

namespace kontaro {

std::optional<QString> QtUserDialogs::ask_text(QWidget* parent, const QString& title,
                                               const QString& label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(),
                                               &ok, Qt::WindowFlags(), Qt::ImhPreferUppercase);
    if (!ok)
        return std::nullopt;
    return text;
}

int QtUserDialogs::choose_from_menu(QWidget* parent, const QStringList& entries)
{
    QMenu menu(parent);
    QList<QAction*> actions;
    for (const QString& entry : entries)
        actions.append(menu.addAction(entry));
    QAction* chosen = menu.exec(QCursor::pos());
    return static_cast<int>(actions.indexOf(chosen));
}

// Each dialog opens where the user last left it, told apart by its title.
QStringList QtUserDialogs::open_files(QWidget* parent, const QString& title, const QString& filter)
{
    WindowState state;
    const QStringList files =
        QFileDialog::getOpenFileNames(parent, title, state.last_folder(title), filter);
    if (!files.isEmpty())
        state.remember_folder(title, files.first());
    return files;
}

QString QtUserDialogs::open_directory(QWidget* parent, const QString& title)
{
    WindowState state;
    const QString folder =
        QFileDialog::getExistingDirectory(parent, title, state.last_folder(title));
    state.remember_folder(title, folder);
    return folder;
}

QString QtUserDialogs::save_file(QWidget* parent, const QString& title,
                                 const QString& proposed_name, const QString& filter)
{
    WindowState state;
    const QString folder = state.last_folder(title);
    QFileDialog dialog(parent, title,
                       folder.isEmpty() ? proposed_name : QDir(folder).filePath(proposed_name),
                       filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without its extension still gets the filter's one, so
    // "enero" is saved as "enero.xlsx" and opens in the spreadsheet program.
    static const QRegularExpression suffix_pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch suffix = suffix_pattern.match(filter);
    if (suffix.hasMatch())
        dialog.setDefaultSuffix(suffix.captured(1));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QString chosen = dialog.selectedFiles().value(0);
    state.remember_folder(title, chosen);
    return chosen;
}

void QtUserDialogs::show_message(QWidget* parent, MessageKind kind, const QString& title,
                                 const QString& text)
{
    switch (kind) {
    case MessageKind::Information:
        QMessageBox::information(parent, title, text);
        break;
    case MessageKind::Warning:
        QMessageBox::warning(parent, title, text);
        break;
    case MessageKind::Critical:
        QMessageBox::critical(parent, title, text);
        break;
    }
}

bool QtUserDialogs::confirm(QWidget* parent, const QString& title, const QString& text)
{
    // "No" is the default: a stray Enter must not remove anything.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

} // namespace kontaro
