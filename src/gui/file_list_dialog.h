// The files of the last finished load that were not read or were set aside
// as duplicates, with the reason for each: searchable, sortable, copied or
// saved as CSV, and each file's folder a double click away.
#pragma once

#include "core/file_outcomes.h"
#include "gui/user_dialogs.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace kontaro {

class FileListDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListDialog)
public:
    // Opens a folder in the desktop's file manager; replaceable for tests.
    using FolderOpener = std::function<void(const QString& folder)>;

    // `dialogs` asks for the CSV's name and reports its failures; it must
    // outlive the dialog.
    explicit FileListDialog(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~FileListDialog() override;

    // Shows the files of a finished load; `note`, when given, is said above
    // the counts (the files of an attempt that replaced nothing, say).
    void set_outcomes(const FileOutcomes& outcomes, const QString& note = QString());
    // While a load runs the list stays that of the last finished one, and says so.
    void set_loading(bool loading);
    void set_folder_opener(FolderOpener opener) { _open_folder = std::move(opener); }

    // The rows shown, in the order shown: Archivo, Resultado, Motivo, UUID.
    QList<QStringList> visible_rows() const;

private:
    void _update_state();
    void _copy();
    void _save_csv();
    void _open_folder_of(const QModelIndex& index);

    UserDialogs& _dialogs;
    FolderOpener _open_folder;
    bool _have_load = false;
    bool _loading = false;

    QLabel* _state_label = nullptr;
    QLabel* _counts_label = nullptr;
    QLineEdit* _search_edit = nullptr;
    QTableView* _table = nullptr;
    QStandardItemModel* _model = nullptr;
    QSortFilterProxyModel* _proxy = nullptr;
    QPushButton* _copy_button = nullptr;
    QPushButton* _save_button = nullptr;
};

} // namespace kontaro
