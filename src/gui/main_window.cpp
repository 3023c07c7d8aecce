#include "gui/main_window.h"

#include "core/classifier.h"
#include "core/export_error.h"
#include "core/export_file_name.h"
#include "core/exporter_excel.h"
#include "core/load_views.h"
#include "core/payment_classifier.h"
#include "core/payment_views.h"
#include "core/rfc.h"
#include "core/text_format.h"
#include "core/version.h"
#include "core/xml_scanner.h"
#include "gui/about_dialog.h"
#include "gui/background_export.h"
#include "gui/dashboard_charts.h"
#include "gui/dropped_paths.h"
#include "gui/file_list_dialog.h"
#include "gui/invoice_table_page.h"
#include "gui/kpi_dashboard.h"
#include "gui/payment_pages.h"
#include "gui/theme.h"
#include "gui/window_keyboard.h"
#include "gui/window_memory.h"
#include "report/report_pdf.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QFuture>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>

namespace kontaro {

namespace {

// How often a running load's progress is painted: often enough to look live.
constexpr std::chrono::milliseconds kProgressInterval{50};

const QString kThemeModes[] = {QStringLiteral("system"), QStringLiteral("light"),
                               QStringLiteral("dark")};

int theme_index_for_mode(const QString& mode)
{
    for (int i = 0; i < 3; ++i) {
        if (kThemeModes[i] == mode)
            return i;
    }
    return 0;
}

QString counter_text(const QString& name, int value)
{
    return name + QLatin1String(": ") + QString::number(value);
}

// A counter label sized once for seven digits. A label that keeps its size
// repaints only itself when its number changes; otherwise every change would
// lay out the whole window again, thousands of times during a large scan, and
// the counters would shift as their numbers grew.
QLabel* new_counter_label(const QString& name, const char16_t* object_name, QWidget* parent)
{
    auto* label = new QLabel(counter_text(name, 0), parent);
    label->setObjectName(QString::fromUtf16(object_name));
    label->ensurePolished();
    const int width = label->fontMetrics().horizontalAdvance(counter_text(name, 8888888));
    label->setFixedSize(width + label->margin() * 2, label->sizeHint().height());
    return label;
}

// Fusion, the application's style, measures the percentage text for every
// new value of a progress bar and then ignores the measure: its bar and text
// fill the whole widget. At one value per file that measuring was most of
// what a large load's progress cost the GUI thread.
class ProgressBarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override
    {
        if (element == SE_ProgressBarGroove || element == SE_ProgressBarContents ||
            element == SE_ProgressBarLabel)
            return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }

    // The bar repaints itself, at once, whenever it has grown by more than a
    // chunk or its percentage changed. Fusion draws no chunks, so a wide
    // chunk only drops the repaints between two percentages: a hundred per
    // scan instead of one every few pixels.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_ProgressBarChunkWidth)
            return kProgressChunkWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    static constexpr int kProgressChunkWidth = 48;
};

// Shows `waiting` as the button's tooltip, or gives back the tooltip it had
// before the first wait (the one naming its shortcut) when `waiting` is empty.
void show_wait_reason(QAbstractButton* button, const QString& waiting)
{
    static const char* const kReadyToolTip = "ready_tool_tip";
    if (!button->property(kReadyToolTip).isValid())
        button->setProperty(kReadyToolTip, button->toolTip());
    button->setToolTip(waiting.isEmpty() ? button->property(kReadyToolTip).toString() : waiting);
}

// The description of whatever an export threw, for the "Error" box.
QString failure_text(const std::exception& e)
{
    if (const auto* export_error = dynamic_cast<const ExportError*>(&e))
        return export_error->description();
    return QString::fromUtf8(e.what());
}

// A combo box of the header behind its label ("Tema:"), added to `header`.
QComboBox* add_header_box(QHBoxLayout* header, const QString& label_text, const char* object_name,
                          QWidget* parent)
{
    auto* block = new QHBoxLayout;
    auto* label = new QLabel(label_text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold; color: gray;"));
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(object_name));
    label->setBuddy(box);
    block->addWidget(label);
    block->addWidget(box);
    header->addLayout(block);
    return box;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<UserDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      _dialogs(dialogs ? std::move(dialogs) : std::make_unique<QtUserDialogs>())
{
    setWindowTitle(QStringLiteral("Kontaro"));
    // The settings store is opened by its member initialiser, before this body runs.
    // Small enough for a 1366 x 768 laptop at 125 % (about 1090 x 610):
    // the pages scroll or shrink their tables below their natural size.
    setMinimumSize(960, 560);
    apply_theme(qApp, _settings.theme());
    _build_ui();
    restore_views(_remembered_views(), QSize(1200, 800));
    _prompt_for_rfc();
    _refresh_rfc_selector();
    _refresh_period_selector();
    _views_rfc = _settings.rfc();
}

MainWindow::~MainWindow()
{
    // The worker threads read nothing of the window, but their scanners must
    // not be destroyed while the threads still run.
    _stop_all_scans();
    for (const auto& scanner : _retired_scanners)
        scanner->wait();
    _retired_scanners.clear();
}

void MainWindow::_build_ui()
{
    setAcceptDrops(true);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* header = new QHBoxLayout;
    auto* title_block = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Kontaro"), central);
    title->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold;"));
    auto* subtitle = new QLabel(QStringLiteral("by Zorvek"), central);
    subtitle->setStyleSheet(QStringLiteral("font-size: 8pt; color: gray;"));
    title_block->addWidget(title);
    title_block->addWidget(subtitle);
    header->addLayout(title_block);
    header->addStretch();

    _rfc_selector =
        add_header_box(header, QStringLiteral("Contribuyente:"), "rfc_selector", central);
    _rfc_selector->setAccessibleName(QStringLiteral("Contribuyente"));
    _rfc_selector->setToolTip(
        QStringLiteral("El RFC con el que se clasifican las facturas: las que emite son "
                       "ingresos y las que recibe, egresos"));
    _rfc_selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _rfc_selector->setMinimumWidth(160);
    // Only the user's choice switches the RFC, never a programmatic index change.
    connect(_rfc_selector, &QComboBox::activated, this, &MainWindow::_on_rfc_chosen);
    header->addSpacing(16);

    _period_selector =
        add_header_box(header, QStringLiteral("Periodo:"), "period_selector", central);
    _period_selector->setAccessibleName(QStringLiteral("Periodo"));
    _period_selector->setToolTip(
        QStringLiteral("Los meses de los que tratan las tablas, los KPI, el libro de Excel y el "
                       "reporte PDF; las facturas sin fecha solo entran en «Todo»"));
    _period_selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _period_selector->setMinimumWidth(120);
    // Only the user's choice changes the period, never a programmatic index change.
    connect(_period_selector, &QComboBox::activated, this, &MainWindow::_on_period_chosen);
    header->addSpacing(16);

    _theme_selector = add_header_box(header, QStringLiteral("Tema:"), "theme_selector", central);
    _theme_selector->addItems(
        {QStringLiteral("Sistema"), QStringLiteral("Claro"), QStringLiteral("Oscuro")});
    _theme_selector->setFixedWidth(100);
    _theme_selector->setCurrentIndex(theme_index_for_mode(_settings.theme_mode()));
    // Only the user's choice changes the theme, never a programmatic index change.
    connect(_theme_selector, &QComboBox::activated, this, &MainWindow::_on_theme_changed);
    _about_button = new QToolButton(central);
    _about_button->setObjectName(QStringLiteral("about_button"));
    _about_button->setText(QStringLiteral("?"));
    connect(_about_button, &QToolButton::clicked, this, &MainWindow::_show_about);
    header->addWidget(_about_button);
    layout->addLayout(header);

    _load_button = new QPushButton(QStringLiteral("Cargar XML"), central);
    _load_button->setObjectName(QStringLiteral("load_button"));
    _load_button->setFixedHeight(40);
    connect(_load_button, &QPushButton::clicked, this, &MainWindow::_on_load_clicked);
    layout->addWidget(_load_button);

    _progress_bar = new QProgressBar(central);
    _progress_bar->setObjectName(QStringLiteral("progress_bar"));
    auto* progress_style = new ProgressBarStyle(QStringLiteral("Fusion"));
    progress_style->setParent(_progress_bar);
    _progress_bar->setStyle(progress_style);
    _progress_bar->setVisible(false);
    layout->addWidget(_progress_bar);
    _progress_timer = new QTimer(this);
    _progress_timer->setSingleShot(true);
    connect(_progress_timer, &QTimer::timeout, this, &MainWindow::_show_progress);

    auto* counters = new QHBoxLayout;
    _label_total = new_counter_label(QStringLiteral("Total"), u"label_total", central);
    _label_invalid = new_counter_label(QStringLiteral("Inválidos"), u"label_invalid", central);
    _label_duplicates =
        new_counter_label(QStringLiteral("Duplicados"), u"label_duplicates", central);
    _label_cfdi33 = new_counter_label(QStringLiteral("CFDI 3.3"), u"label_cfdi33", central);
    _label_payments = new_counter_label(QStringLiteral("Pagos"), u"label_payments", central);
    _label_payments->setToolTip(
        QStringLiteral("Comprobantes de pago timbrados leídos (sin duplicados)"));
    counters->addWidget(_label_total);
    counters->addWidget(_label_invalid);
    counters->addWidget(_label_duplicates);
    _btn_view_files = new QPushButton(QStringLiteral("Ver archivos\u2026"), central);
    _btn_view_files->setObjectName(QStringLiteral("btn_view_files"));
    _btn_view_files->setAccessibleName(QStringLiteral("Ver archivos no leídos y duplicados"));
    _btn_view_files->setToolTip(
        QStringLiteral("Muestra qué archivos no se leyeron o se apartaron como duplicados, y "
                       "por qué"));
    connect(_btn_view_files, &QPushButton::clicked, this, &MainWindow::_show_file_list);
    counters->addWidget(_btn_view_files);
    counters->addSpacing(12);
    counters->addWidget(_label_cfdi33);
    counters->addWidget(_label_payments);
    counters->addStretch();
    layout->addLayout(counters);

    _rfc_hint = new QFrame(central);
    _rfc_hint->setObjectName(QStringLiteral("rfc_hint"));
    _rfc_hint->setStyleSheet(QStringLiteral(
        "QFrame#rfc_hint { border: 1px solid palette(highlight); border-radius: 4px; }"));
    auto* hint_layout = new QHBoxLayout(_rfc_hint);
    hint_layout->setContentsMargins(10, 4, 4, 4);
    _rfc_hint_label = new QLabel(_rfc_hint);
    _rfc_hint_label->setObjectName(QStringLiteral("rfc_hint_label"));
    auto* use_button = new QPushButton(QStringLiteral("Usar"), _rfc_hint);
    use_button->setObjectName(QStringLiteral("rfc_hint_use"));
    auto* close_button = new QPushButton(QStringLiteral("Cerrar"), _rfc_hint);
    close_button->setObjectName(QStringLiteral("rfc_hint_close"));
    use_button->setAccessibleName(QStringLiteral("Usar el RFC sugerido"));
    use_button->setToolTip(QStringLiteral("Clasifica las facturas con el RFC sugerido"));
    close_button->setAccessibleName(QStringLiteral("Cerrar el aviso"));
    close_button->setToolTip(QStringLiteral("Cierra el aviso sin cambiar de RFC"));
    connect(use_button, &QPushButton::clicked, this, [this] {
        _rfc_hint->hide();
        _switch_rfc(_hinted_rfc);
    });
    connect(close_button, &QPushButton::clicked, _rfc_hint, &QWidget::hide);
    hint_layout->addWidget(_rfc_hint_label, 1);
    hint_layout->addWidget(use_button);
    hint_layout->addWidget(close_button);
    _rfc_hint->hide();
    layout->addWidget(_rfc_hint);

    _sat_bar = new QFrame(central);
    _sat_bar->setObjectName(QStringLiteral("sat_bar"));
    _sat_bar->setStyleSheet(
        QStringLiteral("QFrame#sat_bar { border: 1px solid palette(mid); border-radius: 4px; }"));
    auto* sat_layout = new QHBoxLayout(_sat_bar);
    sat_layout->setContentsMargins(10, 4, 4, 4);
    _sat_bar_label = new QLabel(_sat_bar);
    _sat_bar_label->setObjectName(QStringLiteral("sat_bar_label"));
    _btn_copy_missing = new QPushButton(QStringLiteral("Copiar UUID faltantes"), _sat_bar);
    _btn_copy_missing->setObjectName(QStringLiteral("btn_copy_missing"));
    _btn_copy_missing->setAccessibleName(QStringLiteral("Copiar los UUID faltantes"));
    _btn_copy_missing->setToolTip(
        QStringLiteral("Copia al portapapeles los UUID vigentes sin XML, uno por línea, para "
                       "descargarlos de nuevo"));
    connect(_btn_copy_missing, &QPushButton::clicked, this, &MainWindow::_copy_missing_uuids);
    sat_layout->addWidget(_sat_bar_label, 1);
    sat_layout->addWidget(_btn_copy_missing);
    _sat_bar->hide();
    layout->addWidget(_sat_bar);

    _tabs = new QTabWidget(central);
    _tabs->setObjectName(QStringLiteral("tabs"));
    _tab_ingresos = _setup_tab();
    _tab_ingresos->setObjectName(QStringLiteral("tab_ingresos"));
    _tabs->addTab(_tab_ingresos, QStringLiteral("Ingresos"));
    _tab_egresos = _setup_tab();
    _tab_egresos->setObjectName(QStringLiteral("tab_egresos"));
    _tabs->addTab(_tab_egresos, QStringLiteral("Egresos"));
    _tab_otros = _setup_tab(true);
    _tab_otros->setObjectName(QStringLiteral("tab_otros"));
    _tab_otros->setAccessibleName(QStringLiteral("Otros"));
    _tab_otros->setToolTip(
        QStringLiteral("Los comprobantes aceptados que no son ingreso ni egreso del RFC: notas "
                       "de crédito, nómina, traslados, pagos y facturas entre terceros"));
    _tabs->addTab(_tab_otros, QStringLiteral("Otros"));
    _tabs->setTabToolTip(_tabs->indexOf(_tab_otros), _tab_otros->toolTip());
    _setup_kpis_tab();
    _tabs->addTab(_tab_kpis, QStringLiteral("KPIs"));
    _tab_pagos = new PaymentsPage(_tabs);
    _tab_pagos->setObjectName(QStringLiteral("tab_pagos"));
    _tabs->addTab(_tab_pagos, QStringLiteral("Pagos"));
    _tab_resumen_fiscal = new CashSummaryPage(_tabs);
    _tab_resumen_fiscal->setObjectName(QStringLiteral("tab_resumen_fiscal"));
    _tabs->addTab(_tab_resumen_fiscal, QStringLiteral("Resumen fiscal"));
    layout->addWidget(_tabs);

    auto* export_row = new QHBoxLayout;
    _btn_export_excel = new QPushButton(QStringLiteral("Exportar Excel"), central);
    _btn_export_excel->setObjectName(QStringLiteral("btn_export_excel"));
    connect(_btn_export_excel, &QPushButton::clicked, this, &MainWindow::_export_excel);
    _btn_export_pdf = new QPushButton(QStringLiteral("Generar Reporte PDF"), central);
    _btn_export_pdf->setObjectName(QStringLiteral("btn_export_pdf"));
    connect(_btn_export_pdf, &QPushButton::clicked, this, &MainWindow::_export_pdf);
    export_row->addWidget(_btn_export_excel);
    export_row->addWidget(_btn_export_pdf);
    export_row->addStretch();
    _export_row = new QWidget(central);
    _export_row->setObjectName(QStringLiteral("export_row"));
    auto* progress_layout = new QHBoxLayout(_export_row);
    progress_layout->setContentsMargins(0, 0, 0, 0);
    _export_label = new QLabel(_export_row);
    _export_label->setObjectName(QStringLiteral("export_label"));
    _export_progress = new QProgressBar(_export_row);
    _export_progress->setObjectName(QStringLiteral("export_progress"));
    _export_progress->setAccessibleName(QStringLiteral("Avance de la exportación"));
    _export_progress->setMinimumWidth(220);
    _btn_cancel_export = new QPushButton(QStringLiteral("Cancelar"), _export_row);
    _btn_cancel_export->setObjectName(QStringLiteral("btn_cancel_export"));
    _btn_cancel_export->setAccessibleName(QStringLiteral("Cancelar la exportación"));
    _btn_cancel_export->setToolTip(
        QStringLiteral("Detiene la exportación; no se escribe ni se modifica ningún archivo"));
    progress_layout->addWidget(_export_label);
    progress_layout->addWidget(_export_progress);
    progress_layout->addWidget(_btn_cancel_export);
    _export_row->hide();
    export_row->addWidget(_export_row);
    _export = new BackgroundExport(this);
    connect(_export, &BackgroundExport::finished, this, &MainWindow::_on_export_finished);
    connect(_btn_cancel_export, &QPushButton::clicked, this, [this] {
        _export->cancel();
        _btn_cancel_export->setEnabled(false);
        _export_label->setText(QStringLiteral("Cancelando…"));
    });
    _export_timer = new QTimer(this);
    _export_timer->setInterval(100);
    connect(_export_timer, &QTimer::timeout, this, &MainWindow::_show_export_progress);
    layout->addLayout(export_row);

    setCentralWidget(central);
    install_window_keyboard(this, {_rfc_selector, _period_selector, _about_button, _theme_selector,
                                   _load_button, _btn_view_files, _tabs, _btn_export_excel,
                                   _btn_export_pdf});
}

InvoiceTablePage* MainWindow::_setup_tab(bool with_tipo_filter)
{
    // The page's proxy model belongs to the window.
    return new InvoiceTablePage(this, with_tipo_filter);
}

void MainWindow::_setup_kpis_tab()
{
    _tab_kpis = new QWidget;
    _tab_kpis->setObjectName(QStringLiteral("tab_kpis"));
    auto* layout = new QVBoxLayout(_tab_kpis);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _kpi_dashboard = new KpiDashboard(_tab_kpis);
    _kpi_dashboard->setObjectName(QStringLiteral("kpi_dashboard"));
    layout->addWidget(_kpi_dashboard);
}

void MainWindow::_prompt_for_rfc()
{
    if (!_settings.rfc().isEmpty())
        return;
    // Cancelling or closing the prompt at first start is the user's way out
    // of the program: asking again would leave no way to close it.
    const std::optional<QString> rfc =
        _ask_for_rfc(QStringLiteral("RFC requerido"), QStringLiteral("¿Cuál es tu RFC?"));
    if (!rfc) {
        _rfc_declined = true;
        return;
    }
    _settings.set_rfc(*rfc);
}

std::optional<QString> MainWindow::_ask_for_rfc(const QString& title, const QString& question)
{
    for (;;) {
        const std::optional<QString> typed = _dialogs->ask_text(this, title, question);
        if (!typed)
            return std::nullopt;
        if (validate_rfc(*typed))
            return typed;
        _show(UserDialogs::MessageKind::Warning, QStringLiteral("RFC inválido"),
              QStringLiteral("El RFC ingresado no es válido. Intenta nuevamente."));
    }
}

void MainWindow::_refresh_rfc_selector()
{
    _rfc_selector->clear();
    const QString current = _settings.rfc();
    for (const QString& rfc : _settings.rfcs()) {
        const QString name = _census.name(rfc);
        _rfc_selector->addItem(name.isEmpty() ? rfc : rfc + QStringLiteral(" — ") + name, rfc);
        if (rfc == current)
            _rfc_selector->setCurrentIndex(_rfc_selector->count() - 1);
    }
    _rfc_selector->insertSeparator(_rfc_selector->count());
    _rfc_selector->addItem(QStringLiteral("Agregar RFC…"), int(RfcAction::Add));
    _rfc_selector->addItem(QStringLiteral("Quitar este RFC…"), int(RfcAction::Remove));
}

void MainWindow::_on_rfc_chosen(int index)
{
    const QVariant data = _rfc_selector->itemData(index);
    if (data.typeId() == QMetaType::QString) {
        _switch_rfc(data.toString());
        return;
    }
    if (data.toInt() == int(RfcAction::Add)) {
        const std::optional<QString> typed =
            _ask_for_rfc(QStringLiteral("Agregar RFC"),
                         QStringLiteral("RFC del contribuyente que quieres agregar:"));
        if (typed)
            _switch_rfc(normalized_rfc(*typed));
    } else if (data.toInt() == int(RfcAction::Remove)) {
        _remove_current_rfc();
    }
    // The entry chosen was a command: show the current RFC again.
    _refresh_rfc_selector();
}

void MainWindow::_remove_current_rfc()
{
    const QString rfc = _settings.rfc();
    const QString title = QStringLiteral("Quitar RFC");
    if (_settings.rfcs().size() < 2) {
        _show(UserDialogs::MessageKind::Information, title,
              QStringLiteral("No se puede quitar el único RFC. Agrega otro antes de quitar este."));
        return;
    }
    if (!_dialogs->confirm(
            this, title,
            QStringLiteral("¿Quitar %1 de la lista de contribuyentes? Sus facturas no se "
                           "borran; puedes volver a agregarlo cuando quieras.")
                .arg(rfc)))
        return;
    _settings.remove_rfc(rfc);
    _rfc_hint->hide();
    _refresh_rfc_selector();
    _derive_views(false);
}

void MainWindow::_switch_rfc(const QString& rfc)
{
    if (rfc.isEmpty())
        return;
    const bool changed = rfc != _settings.rfc();
    _settings.set_rfc(rfc);
    _refresh_rfc_selector();
    if (!changed)
        return;
    _rfc_hint->hide();
    _derive_views(false);
}

void MainWindow::_refresh_period_selector()
{
    _period_selector->clear();
    _period_selector->addItem(QStringLiteral("Todo"), QStringLiteral("todo"));
    QStringList years;
    for (const MonthCount& month : _months) {
        const QString year = QString::number(month.year);
        if (!years.contains(year))
            years.append(year);
    }
    if (!years.isEmpty())
        _period_selector->insertSeparator(_period_selector->count());
    for (const QString& year : std::as_const(years))
        _period_selector->addItem(year, year);
    if (!_months.empty())
        _period_selector->insertSeparator(_period_selector->count());
    for (const MonthCount& month : _months)
        _period_selector->addItem(
            QStringLiteral("%1 (%2 CFDI)").arg(month.key(), group_thousands(month.invoices)),
            month.key());
    _period_selector->insertSeparator(_period_selector->count());
    const QString label = _period.label();
    int current = _period_selector->findData(_period.is_all() ? QStringLiteral("todo") : label);
    if (current < 0) {
        // A range of months has no entry of its own until it is chosen.
        _period_selector->addItem(label, QStringLiteral("actual"));
        current = _period_selector->count() - 1;
    }
    _period_selector->addItem(QStringLiteral("Rango…"), QStringLiteral("rango"));
    _period_selector->setCurrentIndex(current);
    _period_selector->setEnabled(!_months.empty() && !is_exporting());
}

void MainWindow::_on_period_chosen(int index)
{
    const QString data = _period_selector->itemData(index).toString();
    if (data == QLatin1String("todo")) {
        _set_period(Period());
    } else if (data == QLatin1String("rango")) {
        QStringList months;
        for (const MonthCount& month : _months)
            months.append(month.key());
        const QString label = _period.label();
        const std::optional<std::pair<QString, QString>> chosen = _dialogs->choose_month_range(
            this, months, label.left(7), _period.is_all() ? QString() : label.right(7));
        const auto first = chosen ? parse_month(chosen->first) : std::nullopt;
        const auto last = chosen ? parse_month(chosen->second) : std::nullopt;
        const std::optional<Period> range =
            first && last ? Period::range(first->first, first->second, last->first, last->second)
                          : std::nullopt;
        if (range)
            _set_period(*range);
    } else if (const std::optional<Period> period = parse_period(data)) {
        _set_period(*period);
    }
    // Show the period in force, whatever entry was chosen.
    _refresh_period_selector();
}

void MainWindow::_set_period(const Period& period)
{
    if (period == _period)
        return;
    _period = period;
    _derive_views(false);
}

void MainWindow::_offer_leading_rfc()
{
    // Offered once per load, and only when the RFC fits nothing while one
    // other RFC is named by most of the invoices.
    if (_views.ingresos.row_count() > 0 || _views.egresos.row_count() > 0 || _records.isEmpty())
        return;
    const std::optional<RfcCount> leading = _census.most_frequent();
    if (!leading || leading->invoices * 2 <= _records.size() ||
        leading->rfc == normalized_rfc(_settings.rfc()))
        return;
    _hinted_rfc = leading->rfc;
    _rfc_hint_label->setText(
        QStringLiteral("Ninguna factura corresponde a tu RFC. ¿Usar %1 (%2 facturas)?")
            .arg(leading->rfc, group_thousands(leading->invoices)));
    _rfc_hint->show();
}

void MainWindow::_refresh_sat_bar()
{
    if (_metadata.isEmpty()) {
        _sat_bar->hide();
        return;
    }
    _sat_bar_label->setText(
        QStringLiteral("Metadatos SAT: %1 cancelados (fuera de las cifras) · Faltan %2 XML · "
                       "%3 cancelados sin XML")
            .arg(group_thousands(_sat.cancelled.size()), group_thousands(_sat.missing.size()),
                 group_thousands(_sat.cancelled_without_xml)));
    _btn_copy_missing->setEnabled(!_sat.missing.isEmpty());
    _sat_bar->show();
}

void MainWindow::_copy_missing_uuids()
{
    QGuiApplication::clipboard()->setText(_sat.missing.join(QLatin1Char('\n')));
    statusBar()->showMessage(QStringLiteral("Se copiaron %1 UUID faltantes al portapapeles.")
                                 .arg(group_thousands(_sat.missing.size())),
                             10000);
}

void MainWindow::_on_load_clicked()
{
    if (_loading) {
        _cancel_load();
        return;
    }
    const int choice =
        _dialogs->choose_from_menu(this, {QStringLiteral("Seleccionar archivos XML..."),
                                          QStringLiteral("Seleccionar carpeta completa...")});
    QStringList paths;
    if (choice == 0) {
        paths = _dialogs->open_files(
            this, QStringLiteral("Seleccionar archivos XML"),
            QStringLiteral("Archivos XML, paquetes ZIP y metadatos SAT (*.xml *.zip *.txt)"));
    } else if (choice == 1) {
        const QString folder =
            _dialogs->open_directory(this, QStringLiteral("Seleccionar carpeta con XML"));
        if (!folder.isEmpty())
            paths.append(folder);
    }
    if (paths.isEmpty())
        return;
    _start_scan(paths);
}

void MainWindow::load_paths(const QStringList& paths)
{
    // The data being written stays what it is until the file is done.
    if (!paths.isEmpty() && !is_exporting())
        _start_scan(paths);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!is_exporting() && !dropped_paths(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList paths = dropped_paths(*event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    load_paths(paths);
}

void MainWindow::_set_load_button_cancels(bool cancels)
{
    _load_button->setText(cancels ? QStringLiteral("Cancelar carga")
                                  : QStringLiteral("Cargar XML"));
    show_wait_reason(_load_button,
                     cancels ? QStringLiteral("Detiene la carga en curso; se conservan los "
                                              "resultados anteriores")
                             : QString());
}

void MainWindow::_cancel_load()
{
    if (!_loading)
        return;
    // Nothing the cancelled scan has queued may reach the window; its readers
    // stop after the file at hand, on their own threads.
    ++_scan_generation;
    _retire_current_scanner();
    _loading = false;
    _set_load_button_cancels(false);
    _progress_timer->stop();
    _progress_bar->setVisible(false);
    _restore_previous_load();
    statusBar()->showMessage(_kpis_data ? QStringLiteral("Carga cancelada. Se conservan los "
                                                         "resultados anteriores.")
                                        : QStringLiteral("Carga cancelada."),
                             10000);
}

void MainWindow::_restore_previous_load()
{
    _concepts = _records_concepts;
    _invalid_count = int(_records_counts.invalid);
    _duplicates_count = int(_records_counts.duplicates);
    _cfdi33_count = int(_records_counts.cfdi33);
    _show_counts(_records_counters[0], _records_counters[1], _records_counters[2],
                 _records_counters[3]);
    _label_payments->setText(counter_text(QStringLiteral("Pagos"), int(_payments.size())));
    if (_file_list_dialog)
        _file_list_dialog->set_loading(false);
    if (_kpis_data) {
        // The previous load's records are still those the views derive from.
        _derive_views(false);
    } else {
        _set_exports_enabled(true);
    }
}

void MainWindow::_keep_previous_load(const FileOutcomes& attempt)
{
    _restore_previous_load();
    const QString where = _load_paths.size() == 1
                              ? QDir::toNativeSeparators(_load_paths.first())
                              : QStringLiteral("%1 y %2 más")
                                    .arg(QDir::toNativeSeparators(_load_paths.value(0)),
                                         group_thousands(_load_paths.size() - 1));
    const QString kept =
        _kpis_data ? QStringLiteral(" Se conservan los resultados anteriores.") : QString();
    _attempt_outcomes = attempt;
    _attempt_note.clear();
    if (attempt.isEmpty()) {
        statusBar()->showMessage(
            QStringLiteral("No hay archivos XML, paquetes ZIP ni metadatos SAT en «%1».%2")
                .arg(where, kept));
    } else {
        _attempt_note =
            QStringLiteral("Estos son los archivos de la última carga (%1), en la que no se leyó "
                           "ningún CFDI.%2")
                .arg(where, _kpis_data ? QStringLiteral(" Los resultados en pantalla son los de "
                                                        "la carga anterior.")
                                       : QString());
        statusBar()->showMessage(
            QStringLiteral("No se leyó ningún CFDI de «%1» (%2 archivos).%3 «Ver archivos…» "
                           "dice por qué.")
                .arg(where, group_thousands(attempt.size()), kept));
    }
    // An attempt that found no file leaves the list to the previous load.
    if (!_file_list_dialog)
        return;
    if (!_attempt_note.isEmpty())
        _file_list_dialog->set_outcomes(_attempt_outcomes, _attempt_note);
    else if (_kpis_data)
        _file_list_dialog->set_outcomes(_outcomes);
}

void MainWindow::_start_scan(const QStringList& paths)
{
    _progress_timer->stop();
    _progress_shown.invalidate();
    _preparing_views = false;
    _progress_bar->resetFormat();
    _progress_bar->setValue(0);
    _progress_bar->setVisible(true);
    _show_counts(0, 0, 0, 0);
    // A scan that reads no file reports no progress; the data-quality counts
    // of its KPI map must then be zero, not the previous scan's.
    _invalid_count = 0;
    _duplicates_count = 0;
    _cfdi33_count = 0;
    _views_exportable = false;
    for (Copy& copy : _copies)
        copy = Copy();
    _scanned_payments.clear();
    _scanned_metadata = SatMetadata();
    _label_payments->setText(counter_text(QStringLiteral("Pagos"), 0));
    _concepts.clear();
    _loading = true;
    _set_exports_enabled(false);
    _set_load_button_cancels(true);
    if (QStatusBar* status = findChild<QStatusBar*>())
        status->clearMessage();
    _rfc_hint->hide();
    if (_file_list_dialog)
        _file_list_dialog->set_loading(true);

    // Only the newest load may deliver results: the earlier scan is told to
    // stop, and anything it already queued is ignored by its generation.
    _retire_current_scanner();
    _load_paths = paths;
    const quint64 generation = ++_scan_generation;
    _scanner = std::make_unique<XMLScanner>(paths, _settings.rfc());
    _scanner->set_progress_interval(XMLScanner::kLiveProgressInterval);
    connect(_scanner.get(), &XMLScanner::progress, this,
            [this, generation](int processed, int invalid, int duplicates, int cfdi33, int total) {
                if (generation == _scan_generation)
                    _on_scan_progress(processed, invalid, duplicates, cfdi33, total);
            });
    connect(_scanner.get(), &XMLScanner::payments_read, this,
            [this, generation](const PaymentList& payments) {
                if (generation != _scan_generation)
                    return;
                _scanned_payments = payments;
                _label_payments->setText(
                    counter_text(QStringLiteral("Pagos"), int(payments.size())));
            });
    connect(_scanner.get(), &XMLScanner::sat_metadata, this,
            [this, generation](const SatMetadata& metadata) {
                if (generation == _scan_generation)
                    _scanned_metadata = metadata;
            });
    connect(_scanner.get(), &XMLScanner::finished, this,
            [this, generation](const CfdiList& scanned, const ConceptoList& scanned_concepts,
                               const FileOutcomes& outcomes) {
                if (generation == _scan_generation)
                    _on_scan_finished(scanned, scanned_concepts, outcomes);
            });
    _scanner->start();
}

void MainWindow::_on_scan_progress(int processed, int invalid, int duplicates, int cfdi33,
                                   int total)
{
    _latest_progress = {processed, total, invalid, duplicates, cfdi33};
    _invalid_count = invalid;
    _duplicates_count = duplicates;
    _cfdi33_count = cfdi33;
    // A report comes for every file, thousands a second: painting the bar
    // and the counters for each took the window's thread a fifth of the
    // readers' time. They are shown at most every kProgressInterval, the
    // last report at once.
    if (processed == total || !_progress_shown.isValid() ||
        _progress_shown.elapsed() >= kProgressInterval.count()) {
        _show_progress();
    } else if (!_progress_timer->isActive()) {
        _progress_timer->start(kProgressInterval -
                               std::chrono::milliseconds(_progress_shown.elapsed()));
    }
}

void MainWindow::_show_progress()
{
    _progress_timer->stop();
    _progress_shown.start();
    const auto [processed, total, invalid, duplicates, cfdi33] = _latest_progress;
    _progress_bar->setMaximum(total);
    _progress_bar->setValue(processed);
    _show_counts(total, invalid, duplicates, cfdi33);
    _reap_retired_scanners();
}

void MainWindow::_show_counts(int total, int invalid, int duplicates, int cfdi33)
{
    // One report per file, and most change no number: four new texts for
    // each were a sixth of what a report cost the GUI thread.
    const std::array<int, 4> counts{total, invalid, duplicates, cfdi33};
    QLabel* const labels[] = {_label_total, _label_invalid, _label_duplicates, _label_cfdi33};
    static const QString names[] = {QStringLiteral("Total"), QStringLiteral("Inválidos"),
                                    QStringLiteral("Duplicados"), QStringLiteral("CFDI 3.3")};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == _shown_counts[i])
            continue;
        labels[i]->setText(counter_text(names[i], counts[i]));
        _shown_counts[i] = counts[i];
    }
}

void MainWindow::_set_exports_enabled(bool enabled)
{
    // The tables keep showing the previous load while a new one runs, but
    // its records are gone: an export then would be empty or mixed.
    for (QPushButton* button : {_btn_export_excel, _btn_export_pdf}) {
        button->setEnabled(enabled && !is_exporting());
        show_wait_reason(
            button, button->isEnabled() ? QString()
                    : _loading
                        ? QStringLiteral("Disponible cuando termine la carga en curso.")
                        : QStringLiteral("Disponible cuando termine la exportación en curso."));
    }
}

void MainWindow::_on_scan_finished(const CfdiList& scanned, const ConceptoList& scanned_concepts,
                                   const FileOutcomes& outcomes)
{
    if (_progress_timer->isActive())
        _show_progress();
    _progress_bar->setVisible(false);
    _loading = false;
    _set_load_button_cancels(false);
    _reap_retired_scanners();
    if (scanned.isEmpty() && _scanned_payments.isEmpty()) {
        // Nothing to show in place of what the user had: a wrong folder or a
        // folder of broken files must not wipe out the last good load.
        _keep_previous_load(outcomes);
        return;
    }
    _attempt_outcomes = FileOutcomes();
    _attempt_note.clear();
    _records = scanned;
    _payments = _scanned_payments;
    _metadata = _scanned_metadata;
    _outcomes = outcomes;
    if (_file_list_dialog) {
        _file_list_dialog->set_outcomes(_outcomes);
        _file_list_dialog->set_loading(false);
    }
    _concepts = scanned_concepts;
    _records_concepts = scanned_concepts;
    _records_counts = {_invalid_count, _duplicates_count, _cfdi33_count};
    _records_counters = _shown_counts;
    _record_texts.reset();
    // Labelling, the figures and the tables' texts take a few seconds with
    // tens of thousands of invoices: the full bar stays and says what for.
    _progress_bar->setValue(_progress_bar->maximum());
    _progress_bar->setFormat(QStringLiteral("Preparando tablas…"));
    _progress_bar->setVisible(true);
    _preparing_views = true;
    statusBar()->showMessage(QStringLiteral("Preparando tablas…"));
    _derive_views(true);
}

void MainWindow::_derive_views(bool load_finished)
{
    // With tens of thousands of invoices, labelling the records, copying them
    // into the two lists and working out the display texts of the two tables
    // take a few hundred milliseconds: they are built on the thread pool from
    // values of their own, and only the newest derivation reaches the window,
    // so a switch of RFC during a load or a derivation never leaves a mix.
    const quint64 generation = ++_views_generation;
    _announce_pending = _announce_pending || load_finished;
    auto* watcher = new QFutureWatcher<DerivedViews>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == _views_generation)
            _apply_views(watcher->future().takeResult());
    });
    const CfdiList records = _records;
    const QString rfc = _settings.rfc();
    const ScanCounts counts = _records_counts;
    const Period period = _period;
    // A load whose views were superseded before they were shown still needs
    // its census.
    const bool with_census = _announce_pending;
    // The records' texts are formatted once per load, by its first derivation.
    const std::shared_ptr<const CellTexts> texts = _record_texts;
    const PaymentList payments = _payments;
    const SatMetadata metadata = _metadata;
    const std::shared_ptr<const CancelledRecords> kept_cancelled = _cancelled;
    const QSet<QString> kept_void_uuids = _void_uuids;
    watcher->setFuture(QtConcurrent::run([records, rfc, counts, with_census, texts, period,
                                          payments, metadata, kept_cancelled, kept_void_uuids] {
        DerivedViews derived;
        Period shown_period = period;
        std::shared_ptr<const CancelledRecords> cancelled = kept_cancelled;
        QSet<QString> void_uuids = kept_void_uuids;
        if (with_census) {
            SatReconciliation sat = reconcile_sat_metadata(metadata, records, payments);
            cancelled = sat.cancelled.isEmpty()
                            ? nullptr
                            : std::make_shared<const CancelledRecords>(records, sat.cancelled);
            void_uuids = sat.void_uuids();
            derived.sat = std::move(sat);
            derived.cancelled = cancelled;
            derived.census = TaxpayerCensus(records);
            derived.months = months_present(records);
            // A period none of the new load's invoices fall in would show
            // empty pages: the new load is shown whole.
            const auto& months = *derived.months;
            if (std::none_of(months.begin(), months.end(), [&period](const MonthCount& month) {
                    return period.contains_month(month.year, month.month);
                }))
                shown_period = Period();
        }
        // The payment pages read every invoice with its label: they are
        // worked out beside the invoice pages, on a thread of their own. The
        // labels come apart from the records, which stay the load's own:
        // relabelling a million records would copy every one of them.
        std::future<PaymentViews> payment_views =
            std::async(std::launch::async, [&records, &payments, &rfc, shown_period, &void_uuids] {
                const RecordLabels labels = label_all(records, rfc);
                return build_payment_views(records, classify_all_payments(payments, rfc),
                                           shown_period, QDate::currentDate(), void_uuids, &labels);
            });
        derived.views = build_load_views(
            records, texts ? texts : std::make_shared<const CellTexts>(build_record_texts(records)),
            rfc, counts, shown_period, cancelled);
        derived.top_clientes = top_clientes_by_name(derived.views.ingresos);
        derived.top_proveedores = top_proveedores_by_name(derived.views.egresos);
        derived.payments = payment_views.get();
        derived.void_uuids = std::move(void_uuids);
        return derived;
    }));
}

void MainWindow::_apply_views(DerivedViews derived)
{
    if (_preparing_views && !_loading) {
        _preparing_views = false;
        _progress_bar->setVisible(false);
        _progress_bar->resetFormat();
        statusBar()->clearMessage();
    }
    _views = std::move(derived.views);
    if (derived.sat) {
        _sat = std::move(*derived.sat);
        _void_uuids = std::move(derived.void_uuids);
        _cancelled = std::move(derived.cancelled);
        _refresh_sat_bar();
    }
    _top_clientes = std::move(derived.top_clientes);
    _top_proveedores = std::move(derived.top_proveedores);
    // The lists stay where they are: callers may hold on to them.
    for (Copy& copy : _copies)
        copy = Copy();
    _views_rfc = _views.rfc;
    _record_texts = _views.record_texts;
    // While a load runs the window holds no invoices of its own, only the
    // previous load's pages, and nothing to export.
    if (!_loading) {
        _views_exportable = true;
        _set_exports_enabled(true);
    }
    _period = _views.period;
    if (derived.months)
        _months = std::move(*derived.months);
    _refresh_period_selector();
    _tab_ingresos->set_rows(_views.ingresos, _views.record_texts);
    _tab_egresos->set_rows(_views.egresos, _views.record_texts);
    _tab_otros->set_rows(_views.otros, _views.record_texts);
    _kpis_data = _views.kpis;
    _update_kpis_ui();
    _payment_views = std::move(derived.payments);
    _refresh_payment_pages();
    if (derived.census) {
        _census = std::move(*derived.census);
        _refresh_rfc_selector();
        _offer_leading_rfc();
    }
    emit views_updated();

    if (_announce_pending && !_loading) {
        _announce_pending = false;
        _show(UserDialogs::MessageKind::Information, QStringLiteral("Procesamiento finalizado"),
              QStringLiteral("Se procesaron %1 CFDI.").arg(_views.cfdis.row_count()));
    }
}

const CfdiList& MainWindow::_copy(int slot, const InvoiceTable& table) const
{
    Copy& copy = _copies[size_t(slot)];
    if (!copy.made) {
        copy.list = table.labelled_records();
        copy.made = true;
    }
    return copy.list;
}

const CfdiList& MainWindow::cfdis() const
{
    return _copy(0, _views_exportable ? _views.cfdis : InvoiceTable());
}

const CfdiList& MainWindow::shown() const
{
    return _copy(1, _views_exportable ? _views.shown : InvoiceTable());
}

const CfdiList& MainWindow::ingresos() const
{
    return _copy(2, _views.ingresos);
}

const CfdiList& MainWindow::egresos() const
{
    return _copy(3, _views.egresos);
}

const CfdiList& MainWindow::otros() const
{
    return _copy(4, _views.otros);
}

void MainWindow::_refresh_payment_pages()
{
    _tab_pagos->set_receipts(_payment_views.receipts);
    _tab_resumen_fiscal->set_views(_payment_views);
}

void MainWindow::_show_file_list()
{
    if (!_file_list_dialog) {
        _file_list_dialog = new FileListDialog(*_dialogs, this);
        if (!_attempt_note.isEmpty())
            _file_list_dialog->set_outcomes(_attempt_outcomes, _attempt_note);
        else if (_kpis_data)
            _file_list_dialog->set_outcomes(_outcomes);
        // The bar shows from the start of a load until its results are in.
        _file_list_dialog->set_loading(_loading);
    }
    _file_list_dialog->show();
    _file_list_dialog->raise();
    _file_list_dialog->activateWindow();
}

void MainWindow::_update_kpis_ui()
{
    _kpi_dashboard->update_view(_kpis_data, _views.monthly, _top_clientes, _top_proveedores,
                                _settings.theme());
}

void MainWindow::_on_theme_changed(int index)
{
    if (index < 0 || index > 2)
        return;
    _settings.set_theme_mode(kThemeModes[index]);
    apply_theme(qApp, _settings.theme());
    _update_kpis_ui();
}

QString MainWindow::_export_file_name(const QString& extension) const
{
    return export_file_name(_views_rfc, _period, extension);
}

bool MainWindow::_has_data_to_export()
{
    if (!_views_exportable || _views.cfdis.row_count() == 0) {
        _show(UserDialogs::MessageKind::Warning, QStringLiteral("Sin datos"),
              QStringLiteral("No hay datos para exportar."));
        return false;
    }
    if (_views.shown.row_count() == 0) {
        _show(
            UserDialogs::MessageKind::Warning, QStringLiteral("Sin datos"),
            QStringLiteral("No hay facturas en el periodo %1 para exportar.").arg(_period.label()));
        return false;
    }
    return true;
}

void MainWindow::_export_excel()
{
    if (!_has_data_to_export())
        return;
    const QString filename = _dialogs->save_file(this, QStringLiteral("Guardar Excel"),
                                                 _export_file_name(QStringLiteral("xlsx")),
                                                 QStringLiteral("Archivo Excel (*.xlsx)"));
    if (filename.isEmpty())
        return;
    // The job holds its own (shared) views: the window may move between
    // pages meanwhile, and nothing it does reaches them. The labelled lists
    // are made there too, off the window's thread.
    const Kpis kpis = _kpis_data.value_or(Kpis{});
    _run_export(
        QStringLiteral("Escribiendo el libro de Excel…"), true,
        [filename, shown_rows = _views.shown, loaded_rows = _views.cfdis, all_concepts = _concepts,
         period = _period, kpis, outcomes = _outcomes, payments = _payment_views,
         cancelled = _sat.cancelled, sheet_rows = _excel_sheet_rows](ExportProgress& progress) {
            const CfdiList shown = shown_rows.labelled_records();
            const ConceptoList concepts = concepts_in_period(all_concepts, shown, period);
            return split_sheets_notice(export_to_excel(filename, shown, concepts, kpis, outcomes,
                                                       loaded_rows.labelled_records(), payments,
                                                       cancelled, &progress, sheet_rows));
        },
        QStringLiteral("Archivo Excel guardado en ") + filename,
        QStringLiteral("No se pudo exportar a Excel: "));
}

void MainWindow::_export_pdf()
{
    if (!_has_data_to_export())
        return;
    const QString filename = _dialogs->save_file(this, QStringLiteral("Guardar PDF"),
                                                 _export_file_name(QStringLiteral("pdf")),
                                                 QStringLiteral("Archivo PDF (*.pdf)"));
    if (filename.isEmpty())
        return;
    const Kpis kpis = _kpis_data.value_or(Kpis{});
    const QString period_label = _period.is_all() ? QString() : _period.label();
    // The charts come from widgets, drawn here; the page is laid out and
    // written on the thread pool.
    ReportCharts charts;
    try {
        charts = draw_report_charts(kpis);
    } catch (const std::exception& e) {
        _show(UserDialogs::MessageKind::Critical, QStringLiteral("Error"),
              QStringLiteral("No se pudo generar el PDF: ") + failure_text(e));
        return;
    }
    _run_export(
        QStringLiteral("Escribiendo el reporte PDF…"), false,
        [filename, kpis, rfc = _views_rfc, period_label, charts](ExportProgress&) {
            write_report(filename, kpis, rfc, period_label, charts);
            return QString();
        },
        QStringLiteral("Reporte PDF guardado en ") + filename,
        QStringLiteral("No se pudo generar el PDF: "));
}

bool MainWindow::is_exporting() const
{
    return _export != nullptr && _export->is_running();
}

void MainWindow::_run_export(const QString& what, bool cancellable,
                             std::function<QString(ExportProgress&)> job,
                             const QString& success_text, const QString& failure_prefix)
{
    if (!_export->start(std::move(job)))
        return;
    _export_success_text = success_text;
    _export_failure_prefix = failure_prefix;
    _export_label->setText(what);
    _btn_cancel_export->setVisible(cancellable);
    _btn_cancel_export->setEnabled(cancellable);
    _export_progress->setRange(0, cancellable ? 1000 : 0);
    _export_progress->setValue(0);
    _export_row->show();
    _set_data_commands_enabled(false);
    _export_timer->start();
}

void MainWindow::_show_export_progress()
{
    const int permille = _export->permille();
    if (permille < 0) {
        // Packing the file has no measure: the bar just shows it is busy.
        _export_progress->setRange(0, 0);
        if (_btn_cancel_export->isEnabled())
            _export_label->setText(QStringLiteral("Comprimiendo y comprobando el archivo…"));
        return;
    }
    if (_export_progress->maximum() > 0)
        _export_progress->setValue(permille);
}

void MainWindow::_on_export_finished(const QString& failure, bool cancelled, const QString& notice)
{
    _export_timer->stop();
    _export_row->hide();
    _set_data_commands_enabled(true);
    if (cancelled) {
        statusBar()->showMessage(
            QStringLiteral("Exportación cancelada: no se escribió ni se modificó ningún archivo."),
            10000);
    } else if (!failure.isEmpty()) {
        _show(UserDialogs::MessageKind::Critical, QStringLiteral("Error"),
              _export_failure_prefix + failure);
    } else {
        _show(UserDialogs::MessageKind::Information, QStringLiteral("Éxito"),
              notice.isEmpty() ? _export_success_text
                               : _export_success_text + QStringLiteral("\n\n") + notice);
    }
}

void MainWindow::_set_data_commands_enabled(bool enabled)
{
    // The file being written stays about the data it started from; moving
    // between pages, searching and sorting go on meanwhile.
    _load_button->setEnabled(enabled);
    _rfc_selector->setEnabled(enabled);
    _period_selector->setEnabled(enabled && !_months.empty());
    _set_exports_enabled(enabled && !_loading);
}

void MainWindow::_show_about()
{
    auto* about = new AboutDialog(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

RememberedViews MainWindow::_remembered_views()
{
    return {
        this,
        _tabs,
        {{QStringLiteral("Ingresos"), _tab_ingresos}, {QStringLiteral("Egresos"), _tab_egresos}}};
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    remember_views(_remembered_views());
    // A workbook half written is not left behind: the export stops and its
    // temporary file goes.
    _export->cancel();
    _export->wait();
    // Let the workers wind down while the application shuts down; the
    // destructor waits for them.
    _stop_all_scans();
    QMainWindow::closeEvent(event);
}

void MainWindow::_retire_current_scanner()
{
    if (!_scanner)
        return;
    _scanner->stop();
    _retired_scanners.push_back(std::move(_scanner));
    _reap_retired_scanners();
}

void MainWindow::_reap_retired_scanners()
{
    _retired_scanners.erase(std::remove_if(_retired_scanners.begin(), _retired_scanners.end(),
                                           [](const std::unique_ptr<XMLScanner>& scanner) {
                                               return !scanner->is_running();
                                           }),
                            _retired_scanners.end());
}

int MainWindow::running_scans() const
{
    int count = _scanner && _scanner->is_running() ? 1 : 0;
    for (const auto& scanner : _retired_scanners)
        count += scanner->is_running() ? 1 : 0;
    return count;
}

void MainWindow::_stop_all_scans()
{
    // Nothing a scan or a derivation still has queued may reach the window any more.
    ++_scan_generation;
    ++_views_generation;
    _retire_current_scanner();
    for (const auto& scanner : _retired_scanners)
        scanner->stop();
}

void MainWindow::_show(UserDialogs::MessageKind kind, const QString& title, const QString& text)
{
    _dialogs->show_message(this, kind, title, text);
}

QIcon application_icon()
{
    return QIcon::fromTheme(QStringLiteral("mx.zorvek.Kontaro"),
                            QIcon(QStringLiteral(":/icons/mx.zorvek.Kontaro.png")));
}

int run_app()
{
    // The program reads no command-line arguments.
    int argc = 0;
    QApplication app(argc, nullptr);
    QApplication::setApplicationVersion(application_version());
    // The desktop matches the window to its launcher entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("mx.zorvek.Kontaro"));
    QApplication::setWindowIcon(application_icon());
    // The interface is Spanish, so Qt's own dialog texts ("Aceptar", "Cancelar",
    // the file dialog) are too, whatever the desktop's language. Without the
    // translation files they stay in English.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(QLocale::Spanish, QLocale::Mexico), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_texts);
    MainWindow window;
    if (window.rfc_declined())
        return 0;
    window.show();
    return app.exec();
}

} // namespace kontaro
