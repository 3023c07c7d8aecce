// The main window: header with the theme selector, the load command and its
// background scan, the counters, the three pages and the export row.
#pragma once

#include "core/kpis.h"
#include "core/records.h"
#include "core/settings.h"
#include "gui/user_dialogs.h"
#include "gui/window_memory.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QIcon;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kontaro {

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
    // The records accepted by the last finished scan; empty while a load runs.
    const CfdiList& cfdis() const { return _cfdis; }
    // Those of cfdis() labelled "Ingresos" and "Egresos", in scan order; they
    // keep the previous scan's records while a load runs.
    const CfdiList& ingresos() const { return _ingresos; }
    const CfdiList& egresos() const { return _egresos; }
    const ConceptoList& concepts() const { return _concepts; }
    // Empty until the first scan finishes.
    const std::optional<Kpis>& kpis_data() const { return _kpis_data; }
    // The counts of the latest progress report.
    int invalid_count() const { return _invalid_count; }
    int duplicates_count() const { return _duplicates_count; }
    int cfdi33_count() const { return _cfdi33_count; }

    // The scanner of the most recent load, or null before the first one.
    XMLScanner* current_scanner() const { return _scanner.get(); }
    // Scans whose worker thread still runs: the current one and any earlier
    // one that was told to stop and has not ended yet.
    int running_scans() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void _prompt_for_rfc();
    InvoiceTablePage* _setup_tab();
    void _setup_kpis_tab();

    void _on_load_clicked();
    void _on_scan_progress(int processed, int invalid, int duplicates, int cfdi33, int total);
    void _on_scan_finished(const kontaro::CfdiList& cfdis, const kontaro::ConceptoList& concepts);
    void _update_kpis_ui();
    void _on_theme_changed(int index);

    void _show_about();
    RememberedViews _remembered_views();

    void _export_excel();
    void _export_pdf();

    void _start_scan(const QStringList& paths);
    void _retire_current_scanner();
    void _reap_retired_scanners();
    void _stop_all_scans();
    void _show(UserDialogs::MessageKind kind, const QString& title, const QString& text);
    // Sets the four counter labels, rewriting only those whose number changed.
    void _show_counts(int total, int invalid, int duplicates, int cfdi33);

    Settings _settings;
    CfdiList _cfdis;
    CfdiList _ingresos;
    CfdiList _egresos;
    ConceptoList _concepts;
    std::optional<Kpis> _kpis_data;
    int _invalid_count = 0;
    int _duplicates_count = 0;
    int _cfdi33_count = 0;
    // The scanner of the most recent load.
    std::unique_ptr<XMLScanner> _scanner;

    QPushButton* _load_button = nullptr;
    QProgressBar* _progress_bar = nullptr;
    QLabel* _label_total = nullptr;
    QLabel* _label_invalid = nullptr;
    QLabel* _label_duplicates = nullptr;
    QLabel* _label_cfdi33 = nullptr;
    QTabWidget* _tabs = nullptr;
    InvoiceTablePage* _tab_ingresos = nullptr;
    InvoiceTablePage* _tab_egresos = nullptr;
    QWidget* _tab_kpis = nullptr;
    KpiDashboard* _kpi_dashboard = nullptr;
    QPushButton* _btn_export_excel = nullptr;
    QPushButton* _btn_export_pdf = nullptr;
    QComboBox* _theme_selector = nullptr;
    QToolButton* _about_button = nullptr;

    std::unique_ptr<UserDialogs> _dialogs;
    // The numbers the counter labels show: total, invalid, duplicates, CFDI 3.3.
    std::array<int, 4> _shown_counts{};
    // Scanners of earlier loads, told to stop and kept until their thread ends.
    std::vector<std::unique_ptr<XMLScanner>> _retired_scanners;
    // Counts loads; a scanner's signals count only while its load is the latest.
    quint64 _scan_generation = 0;
};

// The installed theme's Kontaro icon, or the one built into the program.
QIcon application_icon();

// Creates the application object, shows the window and runs the event loop.
int run_app();

} // namespace kontaro
