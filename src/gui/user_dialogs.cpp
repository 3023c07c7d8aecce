/*
 * Puts the window's questions to the user through modal Qt dialogs, each call blocking until its
 * dialog closes. The file and folder dialogs share one pattern: a short-lived WindowState supplies
 * the starting folder stored under the dialog's title and is then given the path to remember. The
 * title is therefore a key as well as a caption, and rewording it separates the dialog from its
 * stored folder. Cancelling comes back as an ordinary value, so callers have to test for it.
 */
#include "gui/user_dialogs.h"

#include "core/window_state.h"

#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

namespace kontaro {

// The uppercase preference is a hint to input methods such as on-screen keyboards; the text comes
// back as typed, so a caller that needs capitals has to convert it.
std::optional<QString> QtUserDialogs::ask_text(QWidget* parent, const QString& title,
                                               const QString& label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(),
                                               &ok, Qt::WindowFlags(), Qt::ImhPreferUppercase);
    // The flag, not the text, tells a cancel from an empty answer: OK on an empty field returns an
    // optional holding an empty string.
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
    // Looks up the action, not its text, so two entries with equal text keep separate indexes. A
    // dismissed menu yields a null action, which is not in the list and gives -1.
    return static_cast<int>(actions.indexOf(chosen));
}

// Each dialog opens where the user last left it, told apart by its title.
QStringList QtUserDialogs::open_files(QWidget* parent, const QString& title, const QString& filter)
{
    WindowState state;
    const QStringList files =
        QFileDialog::getOpenFileNames(parent, title, state.last_folder(title), filter);
    // After a cancel the stored folder stays as it was. Otherwise the first path stands for the
    // whole selection.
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
    // The path argument may end in a file name, which the dialog then proposes: folder "/datos"
    // and name "enero.xlsx" give "/datos/enero.xlsx". With no stored folder the bare name is
    // passed.
    QFileDialog dialog(parent, title,
                       folder.isEmpty() ? proposed_name : QDir(folder).filePath(proposed_name),
                       filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as a new export needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without its extension still gets the filter's one, so
    // "enero" is saved as "enero.xlsx" and opens in the spreadsheet program.
    static const QRegularExpression suffix_pattern(QStringLiteral("\\*\\.(\\w+)"));
    // Takes the first pattern in the filter: "Excel (*.xlsx *.xls)" gives "xlsx". A filter with
    // just "(*)" does not match, and the name is then left as typed.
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
    // There is no default branch, so a compiler that checks enum switches can point here when a
    // kind is added.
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

// Esc and closing the box also count as "No", so the result is true only when "Yes" was chosen.
bool QtUserDialogs::confirm(QWidget* parent, const QString& title, const QString& text)
{
    // "No" is the default: a stray Enter must not remove anything.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Has a body, unlike the other questions, so that a subclass can leave it out and still be
// instantiated.
std::optional<std::pair<QString, QString>>
UserDialogs::choose_month_range(QWidget*, const QStringList&, const QString&, const QString&)
{
    return std::nullopt;
}

std::optional<std::pair<QString, QString>>
QtUserDialogs::choose_month_range(QWidget* parent, const QStringList& months, const QString& first,
                                  const QString& last)
{
    // Lives on the stack and owns the boxes and buttons created below, which go with it on return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("range_dialog"));
    dialog.setWindowTitle(QStringLiteral("Rango de meses"));
    auto* layout = new QFormLayout(&dialog);
    const auto month_box = [&](const char16_t* name, const QString& accessible, const QString& tip,
                               const QString& chosen) {
        auto* box = new QComboBox(&dialog);
        box->setObjectName(QString::fromUtf16(name));
        box->setAccessibleName(accessible);
        box->setToolTip(tip);
        box->addItems(months);
        // An unknown month gives -1, raised to 0 here, so the box starts at the oldest month
        // instead of blank.
        box->setCurrentIndex(std::max<int>(0, months.indexOf(chosen)));
        return box;
    };
    QComboBox* from = month_box(u"range_from", QStringLiteral("Desde"),
                                QStringLiteral("El primer mes del periodo"), first);
    // With no last month given, the range ends at the newest one in the list.
    QComboBox* to = month_box(u"range_to", QStringLiteral("Hasta"),
                              QStringLiteral("El último mes del periodo, incluido"),
                              last.isEmpty() ? months.value(months.size() - 1) : last);
    layout->addRow(QStringLiteral("Desde:"), from);
    layout->addRow(QStringLiteral("Hasta:"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("range_buttons"));
    layout->addRow(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // The months are listed oldest first: a range that ends before it starts
    // cannot be accepted.
    const auto check = [from, to, ok] {
        // Compares positions, not text. With three months, from 2 and to 0 disables OK; equal
        // positions pass as a range of one month.
        const bool valid = from->currentIndex() <= to->currentIndex();
        ok->setEnabled(valid);
        ok->setToolTip(valid ? QString()
                             : QStringLiteral("El mes final es anterior al mes inicial."));
    };
    QObject::connect(from, &QComboBox::currentIndexChanged, &dialog, check);
    QObject::connect(to, &QComboBox::currentIndexChanged, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The signals fire on changes made from here on, so the starting pair needs its own check:
    // `first` may lie after `last`.
    check();
    // The empty test comes first, so with no months to offer the dialog does not open at all.
    if (months.isEmpty() || dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return std::make_pair(from->currentText(), to->currentText());
}

} // namespace kontaro
