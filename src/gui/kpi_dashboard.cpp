#include "gui/kpi_dashboard.h"

#include "core/monthly_series.h"
#include "core/side_taxes.h"
#include "core/text_format.h"
#include "gui/dashboard_charts.h"
#include "report/chart_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

namespace kontaro {

namespace {

struct Card {
    const char16_t* key;
    const char16_t* title;
};

// Grid order: four per row. The taxes follow in two rows of their own, one
// per side (side_tax_blocks).
constexpr Card kCards[] = {
    {u"total_ingresos", u"Total Ingresos"},
    {u"total_egresos", u"Total Egresos"},
    {u"neto", u"Neto"},
    {u"conteo_cfdi", u"N\u00B0 CFDI"},
    {u"notas_credito_emitidas", u"NC Emitidas"},
    {u"notas_credito_recibidas", u"NC Recibidas"},
    {u"ingresos_netos", u"Ingresos netos"},
    {u"egresos_netos", u"Egresos netos"},
};
constexpr int kCardsPerRow = 4;

// Set on a chart drawn while out of sight and not painted since.
constexpr char kStaleProperty[] = "kontaro_stale";

QString card_text(const Kpis& kpis, const QString& key)
{
    if (key == u"conteo_cfdi")
        return QString::number(kpis.conteo_cfdi);
    static const QMap<QString, double Kpis::*> amounts = {
        {QStringLiteral("total_ingresos"), &Kpis::total_ingresos},
        {QStringLiteral("total_egresos"), &Kpis::total_egresos},
        {QStringLiteral("neto"), &Kpis::neto},
        {QStringLiteral("notas_credito_emitidas"), &Kpis::notas_credito_emitidas},
        {QStringLiteral("notas_credito_recibidas"), &Kpis::notas_credito_recibidas},
        {QStringLiteral("ingresos_netos"), &Kpis::ingresos_netos},
        {QStringLiteral("egresos_netos"), &Kpis::egresos_netos},
    };
    if (const auto field = amounts.value(key, nullptr))
        return format_money(kpis.*field);
    for (const SideTaxBlock& block : side_tax_blocks(kpis)) {
        for (const SideTaxFigure& figure : block.figures) {
            if (figure.key == key)
                return format_money(figure.value);
        }
    }
    return format_money(0.0);
}

// Before the first redraw a canvas is a bare figure: no chart area and no
// styling. It paints no background either, so the dark look shows no blank
// white blocks.
QCustomPlot* make_canvas(int minimum_height)
{
    auto* canvas = new QCustomPlot;
    canvas->plotLayout()->clear();
    canvas->setBackground(QBrush(Qt::NoBrush));
    show_bar_tooltips(canvas);
    canvas->setStyleSheet(QStringLiteral("background: transparent;"));
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas->setMinimumHeight(minimum_height);
    return canvas;
}

// A line under the cards about invoices the sums leave out; hidden while
// there are none.
QLabel* new_left_out_note(const QString& name)
{
    auto* note = new QLabel;
    note->setObjectName(name);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #E65100; font-size: 10pt;"));
    note->setVisible(false);
    return note;
}

// `many` holds "%1" for the count.
void show_left_out_note(QLabel* note, qint64 count, const QString& one, const QString& many)
{
    note->setVisible(count != 0);
    note->setText(count == 1 ? one : many.arg(group_thousands(count)));
}

} // namespace

KpiDashboard::KpiDashboard(QWidget* parent) : QWidget(parent)
{
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);

    _scroll_area = new QScrollArea;
    _scroll_area->setWidgetResizable(true);
    _scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll_area->setFrameShape(QFrame::NoFrame);
    page_layout->addWidget(_scroll_area);

    _kpis_scroll_content = new QWidget;
    _kpis_scroll_content->setObjectName(QStringLiteral("kpis_scroll_content"));
    auto* content_layout = new QVBoxLayout(_kpis_scroll_content);
    content_layout->setContentsMargins(20, 20, 20, 20);
    content_layout->setSpacing(20);

    auto* cards = new QGridLayout;
    cards->setSpacing(15);
    const auto add_card = [&](const QString& key, const QString& title, int row, int column) {
        const auto [frame, value] = _create_kpi_card(title);
        cards->addWidget(frame, row, column);
        value->setObjectName(key);
        _kpi_value_labels.insert(key, value);
    };
    for (int i = 0; i < int(std::size(kCards)); ++i)
        add_card(QString::fromUtf16(kCards[i].key), QString::fromUtf16(kCards[i].title),
                 i / kCardsPerRow, i % kCardsPerRow);
    // Which side a tax is on is the first thing an accountant asks of it: each
    // side's row sits under a heading that says what it adds up.
    int row = int(std::size(kCards)) / kCardsPerRow;
    for (const SideTaxBlock& block : side_tax_blocks(Kpis{})) {
        auto* heading = new QLabel(block.title);
        heading->setObjectName(QStringLiteral("impuestos_") + block.side.toLower() +
                               QStringLiteral("_titulo"));
        heading->setStyleSheet(QStringLiteral("font-size: 10pt; font-weight: bold;"));
        heading->setWordWrap(true);
        cards->addWidget(heading, row++, 0, 1, kCardsPerRow);
        for (int column = 0; column < kCardsPerRow; ++column) {
            const SideTaxFigure& figure = block.figures[std::size_t(column)];
            add_card(figure.key, figure.label, row, column);
        }
        ++row;
    }
    content_layout->addLayout(cards);

    // The load's other quality counts sit in the window's counter row; this
    // one is about the sums on this page, so it is said right under them.
    _sin_tipo_cambio_note = new_left_out_note(QStringLiteral("sin_tipo_cambio_note"));
    content_layout->addWidget(_sin_tipo_cambio_note);
    _cancelados_note = new_left_out_note(QStringLiteral("cancelados_note"));
    content_layout->addWidget(_cancelados_note);

    _kpis_canvas_main = make_canvas(320);
    _kpis_canvas_main->setObjectName(QStringLiteral("kpis_canvas_main"));
    _kpis_canvas_main->installEventFilter(this);
    content_layout->addWidget(_kpis_canvas_main);

    _details_btn = new QToolButton;
    _details_btn->setObjectName(QStringLiteral("details_btn"));
    _details_btn->setText(QStringLiteral("Mostrar detalles"));
    _details_btn->setCheckable(true);
    _details_btn->setAccessibleName(QStringLiteral("Mostrar detalles"));
    _details_btn->setToolTip(QStringLiteral("Muestra u oculta los cinco principales clientes y "
                                            "proveedores (Espacio)"));
    _details_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _details_btn->setArrowType(Qt::RightArrow);
    _details_btn->setCursor(Qt::PointingHandCursor);
    _details_btn->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; color: gray; font-size: 10pt; font-weight: bold; }"));
    connect(_details_btn, &QToolButton::clicked, this, &KpiDashboard::_toggle_details);
    content_layout->addWidget(_details_btn, 0, Qt::AlignLeft);

    _details_container = new QWidget;
    _details_container->setObjectName(QStringLiteral("details_container"));
    _details_container->setVisible(false);
    auto* details_layout = new QHBoxLayout(_details_container);
    details_layout->setContentsMargins(0, 0, 0, 0);
    details_layout->setSpacing(20);
    _kpis_canvas_clients = make_canvas(220);
    _kpis_canvas_clients->setObjectName(QStringLiteral("kpis_canvas_clients"));
    _kpis_canvas_clients->installEventFilter(this);
    _kpis_canvas_providers = make_canvas(220);
    _kpis_canvas_providers->setObjectName(QStringLiteral("kpis_canvas_providers"));
    _kpis_canvas_providers->installEventFilter(this);
    details_layout->addWidget(_kpis_canvas_clients);
    details_layout->addWidget(_kpis_canvas_providers);
    content_layout->addWidget(_details_container);

    _scroll_area->setWidget(_kpis_scroll_content);
}

std::pair<QFrame*, QLabel*> KpiDashboard::_create_kpi_card(const QString& title)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFixedHeight(85);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(2);

    auto* title_label = new QLabel(title);
    title_label->setStyleSheet(
        QStringLiteral("font-size: 10pt; color: gray; font-weight: normal;"));
    title_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* value_label = new QLabel(QStringLiteral("0"));
    value_label->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    value_label->setAlignment(Qt::AlignBottom | Qt::AlignRight);
    // Accountants copy figures out of the cards.
    value_label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    layout->addWidget(title_label);
    layout->addWidget(value_label);
    return {frame, value_label};
}

void KpiDashboard::_toggle_details()
{
    const bool shown = _details_btn->isChecked();
    _details_container->setVisible(shown);
    _details_btn->setText(shown ? QStringLiteral("Ocultar detalles")
                                : QStringLiteral("Mostrar detalles"));
    _details_btn->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    if (shown) {
        // Bring the charts into view once the layout has made room for them.
        QMetaObject::invokeMethod(
            this,
            [this] {
                _scroll_area->verticalScrollBar()->setValue(
                    _scroll_area->verticalScrollBar()->maximum());
            },
            Qt::QueuedConnection);
    }
}

void KpiDashboard::update_view(const std::optional<Kpis>& kpis, const MonthlySeries& monthly,
                               const AmountList& top_clientes, const AmountList& top_proveedores,
                               const QString& theme)
{
    if (!kpis)
        return;

    for (auto it = _kpi_value_labels.cbegin(); it != _kpi_value_labels.cend(); ++it)
        it.value()->setText(card_text(*kpis, it.key()));
    show_left_out_note(
        _sin_tipo_cambio_note, kpis->calidad.sin_tipo_cambio,
        QStringLiteral("Sin tipo de cambio: 1 factura en moneda extranjera sin un tipo de cambio "
                       "utilizable no se suma en los montos ni en las gráficas."),
        QStringLiteral("Sin tipo de cambio: %1 facturas en moneda extranjera sin un tipo de "
                       "cambio utilizable no se suman en los montos ni en las gráficas."));
    show_left_out_note(
        _cancelados_note, kpis->calidad.cancelados,
        QStringLiteral("Cancelados: 1 factura cancelada según los metadatos del SAT no se suma en "
                       "los montos ni en las gráficas."),
        QStringLiteral("Cancelados: %1 facturas canceladas según los metadatos del SAT no se "
                       "suman en los montos ni en las gráficas."));

    const struct {
        QCustomPlot* canvas;
        QCPAxisRect* area;
    } charts[] = {
        {_kpis_canvas_main, draw_monthly_chart(_kpis_canvas_main, monthly)},
        {_kpis_canvas_clients,
         draw_top_five_chart(_kpis_canvas_clients, top_clientes,
                             {QStringLiteral("Top 5 Clientes"), QColor(u"#2196F3"),
                              QStringLiteral("Sin datos de Ingresos")})},
        {_kpis_canvas_providers,
         draw_top_five_chart(_kpis_canvas_providers, top_proveedores,
                             {QStringLiteral("Top 5 Proveedores"), QColor(u"#FF9800"),
                              QStringLiteral("Sin datos de Egresos")})},
    };
    for (const auto& chart : charts) {
        apply_chart_theme(chart.canvas, {chart.area}, theme);
        // Painting a chart costs more than drawing it: one out of sight (on
        // a hidden tab, or a closed details row) is painted when it shows.
        if (chart.canvas->isVisible())
            chart.canvas->replot(QCustomPlot::rpQueuedReplot);
        else
            chart.canvas->setProperty(kStaleProperty, true);
    }
}

bool KpiDashboard::eventFilter(QObject* watched, QEvent* event)
{
    // A chart takes every wheel event for a zoom the page does not offer:
    // the wheel over a chart scrolls the page, as it does anywhere else on it.
    if (event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(_scroll_area->verticalScrollBar(), event);
        return true;
    }
    // A chart works its ticks out before it lays itself out for its new size:
    // once narrowed, its labels were spaced for the width it had and ran
    // into each other. A second drawing spaces them for the width it has.
    if (event->type() == QEvent::Resize) {
        auto* canvas = static_cast<QCustomPlot*>(watched);
        QMetaObject::invokeMethod(
            canvas, [canvas] { canvas->replot(QCustomPlot::rpQueuedReplot); },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::Show && watched->property(kStaleProperty).toBool()) {
        watched->setProperty(kStaleProperty, false);
        // Before the first paint, so the old chart never shows.
        static_cast<QCustomPlot*>(watched)->replot(QCustomPlot::rpRefreshHint);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kontaro
