// The main window: header with the taxpayer and theme selectors, the load command and its
// background scan, the counters, the three pages and the export row.
#pragma once

#include "core/exporter_excel.h"
#include "core/file_outcomes.h"
#include "core/kpis.h"
#include "core/load_views.h"
#include "core/payment_records.h"
#include "core/payment_views.h"
#include "core/period.h"
#include "core/records.h"
#include "core/sat_metadata.h"
#include "core/settings.h"
#include "core/taxpayer_census.h"
#include "gui/user_dialogs.h"
#include "gui/window_memory.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QIcon;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kontaro {

class BackgroundExport;
class CashSummaryPage;
class ExportProgress;
class FileListDialog;
class PaymentsPage;
class InvoiceTablePage;
class KpiDashboard;
class XMLScanner;

class MainWindow : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    // `dialogs` answers the window's questions; the real Qt dialogs when null.
    explicit MainWindow(std::unique_ptr<UserDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    // Stops every scan still running and waits for its thread.
    ~MainWindow() override;

    // What the window holds, read-only. The widgets are reached by their
    // object names, which are those of the fields below without the "_".
    const Settings& settings() const { return _settings; }
    // The records accepted by the last finished scan, labelled for the RFC
    // of the views on show; empty while a load runs. The lists below are
    // labelled copies made when first asked for (the views themselves copy
    // no record), kept until the views change.
    const CfdiList& cfdis() const;
    // Who the last finished load's invoices name.
    const TaxpayerCensus& census() const { return _census; }
    // Those of cfdis() labelled "Ingresos" and "Egresos", in scan order; they
    // keep the previous scan's records while a load runs.
    const CfdiList& ingresos() const;
    const CfdiList& egresos() const;
    // Those labelled "No clasificado" (credit notes, payroll, transfers,
    // invoices between third parties), shown on "Otros".
    const CfdiList& otros() const;
    const ConceptoList& concepts() const { return _concepts; }
    // The period the pages, the dashboard and the exports are about, and the
    // records of cfdis() in it.
    const Period& period() const { return _period; }
    const CfdiList& shown() const;
    // The views on show, without copying a record.
    const LoadViews& views() const { return _views; }
    // Empty until the first scan finishes.
    const std::optional<Kpis>& kpis_data() const { return _kpis_data; }
    // What became of every file of the last finished scan; kept while a load runs.
    const FileOutcomes& outcomes() const { return _outcomes; }
    // The SAT metadata lists the last finished load read, and what they say
    // of its invoices; kept while a load runs.
    const SatMetadata& sat_metadata() const { return _metadata; }
    const SatReconciliation& sat_reconciliation() const { return _sat; }
    // The counts of the latest progress report.
    int invalid_count() const { return _invalid_count; }
    int duplicates_count() const { return _duplicates_count; }
    int cfdi33_count() const { return _cfdi33_count; }

    // The scanner of the most recent load, or null before the first one.
    XMLScanner* current_scanner() const { return _scanner.get(); }
    // Scans whose worker thread still runs: the current one and any earlier
    // one that was told to stop and has not ended yet.
    int running_scans() const;
    // Starts a load of these files, folders or packages, as "Cargar XML" does
    // once they are chosen; a load already running gives way to it.
    void load_paths(const QStringList& paths);
    // From the start of a load until its scan ends or it is cancelled.
    bool is_loading() const { return _loading; }
    // While a workbook or a report is being written.
    bool is_exporting() const;

    // Rows each sheet of an exported workbook holds; tests lower it to see
    // sheets split without writing a million rows.
    void set_excel_sheet_rows(int rows) { _excel_sheet_rows = rows; }

    // True when the user cancelled the first-start RFC prompt: the program ends.
    bool rfc_declined() const { return _rfc_declined; }

signals:
    // The pages, the KPI map and the dashboard show a new load or a new RFC.
    void views_updated();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Files, folders and packages dropped anywhere on the window are loaded.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _build_ui();
    void _prompt_for_rfc();
    // Asks until a well-formed RFC is typed; nothing when cancelled.
    std::optional<QString> _ask_for_rfc(const QString& title, const QString& question);
    // The selector's commands, held as its entries' data (RFCs as text).
    enum class RfcAction { Add = 1, Remove = 2 };
    void _refresh_rfc_selector();
    void _on_rfc_chosen(int index);
    void _remove_current_rfc();
    // Makes `rfc` current (and kept) and derives the views for it.
    void _switch_rfc(const QString& rfc);
    // Shows the hint bar when the RFC fits no invoice of the load.
    void _offer_leading_rfc();
    // The metadata bar: what the load's SAT metadata says, hidden without it.
    void _refresh_sat_bar();
    void _copy_missing_uuids();
    InvoiceTablePage* _setup_tab(bool with_tipo_filter = false);
    void _setup_kpis_tab();

    // The "Periodo:" selector: "Todo", the years and months of the load, and
    // "Rango…". Entries carry "todo", "2024", "2024-05", "rango" or "actual".
    void _refresh_period_selector();
    void _on_period_chosen(int index);
    void _set_period(const Period& period);

    void _on_load_clicked();
    // Stops the running load and shows the previous one's results again.
    void _cancel_load();
    // Puts the last finished load's counters back, with its views.
    void _restore_previous_load();
    // A load that read no CFDI replaces nothing: the previous load stays on
    // screen, the status bar says why, and the files list shows the attempt.
    void _keep_previous_load(const FileOutcomes& attempt);
    // While a load runs the load button cancels it.
    void _set_load_button_cancels(bool cancels);
    void _on_scan_progress(int processed, int invalid, int duplicates, int cfdi33, int total);
    // Puts the latest progress report on the bar and the counters.
    void _show_progress();
    void _on_scan_finished(const kontaro::CfdiList& cfdis, const kontaro::ConceptoList& concepts,
                           const kontaro::FileOutcomes& outcomes);
    void _show_file_list();
    // What a worker derives from the records for the window.
    struct DerivedViews {
        LoadViews views;
        // The dashboard's detail charts.
        AmountList top_clientes;
        AmountList top_proveedores;
        // Worked out once per load.
        std::optional<TaxpayerCensus> census;
        std::optional<std::vector<MonthCount>> months;
        // The "Pagos" and "Resumen fiscal" pages.
        PaymentViews payments;
        // Worked out once per load, with the census.
        std::optional<SatReconciliation> sat;
        std::shared_ptr<const CancelledRecords> cancelled;
        // The invoices and receipts it makes void: they move no money.
        QSet<QString> void_uuids;
    };
    // Derives every view from the records for the current RFC off the GUI
    // thread; announces the load once shown when `load_finished`.
    void _derive_views(bool load_finished);
    void _apply_views(DerivedViews derived);
    void _update_kpis_ui();
    // The "Pagos" and "Resumen fiscal" pages for the load, RFC and period shown.
    void _refresh_payment_pages();
    void _on_theme_changed(int index);

    void _show_about();
    RememberedViews _remembered_views();

    // Exports work on the last finished load; while a load runs they wait.
    void _set_exports_enabled(bool enabled);
    // "Kontaro_<RFC>_<periodo>.<extension>", as the save dialogs propose it.
    QString _export_file_name(const QString& extension) const;
    // Tells the user why when there is nothing to export.
    bool _has_data_to_export();
    void _export_excel();
    void _export_pdf();
    // Runs `job` off the window's thread with the progress row shown; the
    // commands that would change the data wait meanwhile.
    // Its notice, if any, follows `success_text`.
    void _run_export(const QString& what, bool cancellable,
                     std::function<QString(ExportProgress&)> job, const QString& success_text,
                     const QString& failure_prefix);
    void _on_export_finished(const QString& failure, bool cancelled, const QString& notice);
    void _show_export_progress();
    void _set_data_commands_enabled(bool enabled);

    void _start_scan(const QStringList& paths);
    void _retire_current_scanner();
    void _reap_retired_scanners();
    void _stop_all_scans();
    void _show(UserDialogs::MessageKind kind, const QString& title, const QString& text);
    // Sets the four counter labels, rewriting only those whose number changed.
    void _show_counts(int total, int invalid, int duplicates, int cfdi33);

    Settings _settings;
    // The last finished load's accepted records as read, and its counts:
    // every view is derived from them and the current RFC.
    CfdiList _records;
    ScanCounts _records_counts;
    // The rest of what the last finished load left: its concepts and the
    // counters (total, invalid, duplicates, CFDI 3.3) it ended with.
    ConceptoList _records_concepts;
    std::array<int, 4> _records_counters{};
    // The display texts of _records, once a derivation has worked them out.
    std::shared_ptr<const CellTexts> _record_texts;
    TaxpayerCensus _census;
    // The RFC the views on show were derived for.
    QString _views_rfc;
    LoadViews _views;
    AmountList _top_clientes;
    AmountList _top_proveedores;
    // False while a load runs: the views are the previous load's, and
    // cfdis() and shown() are empty.
    bool _views_exportable = false;
    // A labelled copy of a view's records, made on demand.
    struct Copy {
        CfdiList list;
        bool made = false;
    };
    mutable std::array<Copy, 5> _copies;
    const CfdiList& _copy(int slot, const InvoiceTable& table) const;
    Period _period;
    // The months of the last finished load, oldest first.
    std::vector<MonthCount> _months;
    ConceptoList _concepts;
    std::optional<Kpis> _kpis_data;
    FileOutcomes _outcomes;
    // The files of the latest load when it read no CFDI and the note the
    // files list shows above them; empty after a load that replaced the views.
    FileOutcomes _attempt_outcomes;
    QString _attempt_note;
    // What the latest load was asked to read.
    QStringList _load_paths;
    int _invalid_count = 0;
    int _duplicates_count = 0;
    int _cfdi33_count = 0;
    // The payment receipts of the last finished load, labelled for its scan's RFC.
    // The last finished load's payment receipts, those of the load running,
    // and what the payment pages show.
    PaymentList _payments;
    PaymentList _scanned_payments;
    // The last finished load's metadata lists and those of the load running;
    // what they say of the last finished load, and its cancelled records (null
    // when none) and void UUIDs, for the derivations of its views.
    SatMetadata _metadata;
    SatMetadata _scanned_metadata;
    SatReconciliation _sat;
    std::shared_ptr<const CancelledRecords> _cancelled;
    QSet<QString> _void_uuids;
    PaymentViews _payment_views;
    // The scanner of the most recent load.
    std::unique_ptr<XMLScanner> _scanner;

    QPushButton* _load_button = nullptr;
    QProgressBar* _progress_bar = nullptr;
    QLabel* _label_total = nullptr;
    QLabel* _label_invalid = nullptr;
    QLabel* _label_duplicates = nullptr;
    QLabel* _label_cfdi33 = nullptr;
    QLabel* _label_payments = nullptr;
    QPushButton* _btn_view_files = nullptr;
    // Made on first use; kept, so that it stays where the user put it.
    FileListDialog* _file_list_dialog = nullptr;
    QTabWidget* _tabs = nullptr;
    InvoiceTablePage* _tab_ingresos = nullptr;
    InvoiceTablePage* _tab_egresos = nullptr;
    InvoiceTablePage* _tab_otros = nullptr;
    QWidget* _tab_kpis = nullptr;
    PaymentsPage* _tab_pagos = nullptr;
    CashSummaryPage* _tab_resumen_fiscal = nullptr;
    KpiDashboard* _kpi_dashboard = nullptr;
    QPushButton* _btn_export_excel = nullptr;
    QPushButton* _btn_export_pdf = nullptr;
    // The export in course and its row: what is written, how far, "Cancelar".
    BackgroundExport* _export = nullptr;
    QWidget* _export_row = nullptr;
    QLabel* _export_label = nullptr;
    QProgressBar* _export_progress = nullptr;
    QPushButton* _btn_cancel_export = nullptr;
    QTimer* _export_timer = nullptr;
    QString _export_success_text;
    QString _export_failure_prefix;
    int _excel_sheet_rows = kExcelSheetRows;
    QComboBox* _theme_selector = nullptr;
    QToolButton* _about_button = nullptr;
    QComboBox* _rfc_selector = nullptr;
    QComboBox* _period_selector = nullptr;
    QFrame* _rfc_hint = nullptr;
    QLabel* _rfc_hint_label = nullptr;
    QString _hinted_rfc;
    QFrame* _sat_bar = nullptr;
    QLabel* _sat_bar_label = nullptr;
    QPushButton* _btn_copy_missing = nullptr;

    std::unique_ptr<UserDialogs> _dialogs;
    // The numbers the counter labels show: total, invalid, duplicates, CFDI 3.3.
    std::array<int, 4> _shown_counts{};
    // The latest progress report (processed, total, invalid, duplicates, CFDI
    // 3.3), shown at most every few frames: when it was last shown, and the
    // timer that shows one that came sooner.
    std::array<int, 5> _latest_progress{};
    QElapsedTimer _progress_shown;
    QTimer* _progress_timer = nullptr;
    // Scanners of earlier loads, told to stop and kept until their thread ends.
    std::vector<std::unique_ptr<XMLScanner>> _retired_scanners;
    // Counts loads; a scanner's signals count only while its load is the latest.
    quint64 _scan_generation = 0;
    bool _rfc_declined = false;
    bool _loading = false;
    // Counts derivations; only the newest one's views reach the window.
    quint64 _views_generation = 0;
    // A finished load waits for its views to be shown before it is announced.
    bool _announce_pending = false;
    // From a load's end until its views are on screen ("Preparando tablas…").
    bool _preparing_views = false;
};

// The installed theme's Kontaro icon, or the one built into the program.
QIcon application_icon();

// Creates the application object, shows the window and runs the event loop.
int run_app();

} // namespace kontaro
