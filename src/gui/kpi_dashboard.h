// The "KPIs" page: the totals and credit notes in two rows of cards, the
// user's own taxes in two more (sales, purchases), the monthly chart and, on
// demand, the top-five client and supplier charts.
#pragma once

#include "core/kpis.h"
#include "core/monthly_series.h"
#include "core/records.h"

#include <QMap>
#include <QWidget>

#include <optional>
#include <utility>

class QCustomPlot;
class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;

namespace kontaro {

class KpiDashboard : public QWidget {
    Q_OBJECT
public:
    // The widgets are reached by their object names: "kpis_scroll_content",
    // "kpis_canvas_main", "details_btn", "details_container",
    // "kpis_canvas_clients", "kpis_canvas_providers", and each card's value
    // label by its KPI key ("total_ingresos", …, "conteo_cfdi") or, for the
    // taxes, by its side's key ("ventas_iva_trasladado", …).
    explicit KpiDashboard(QWidget* parent = nullptr);

    // Redraws cards and charts from the charts' data already worked out
    // (build_monthly_series, top_clientes_by_name, top_proveedores_by_name,
    // over the invoices that count: cancelled ones left out), as a worker
    // thread does; does nothing while `kpis` is empty (no scan has finished
    // yet). `theme` is the effective theme.
    void update_view(const std::optional<Kpis>& kpis, const MonthlySeries& monthly,
                     const AmountList& top_clientes, const AmountList& top_proveedores,
                     const QString& theme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A card frame with its title above a value label reading "0".
    static std::pair<QFrame*, QLabel*> _create_kpi_card(const QString& title);
    // Shows the detail charts exactly when `_details_btn` is checked.
    void _toggle_details();

    QWidget* _kpis_scroll_content = nullptr;
    // KPI key -> the card's value label.
    QMap<QString, QLabel*> _kpi_value_labels;
    // "Sin tipo de cambio: N…", shown only when some invoice was left out.
    QLabel* _sin_tipo_cambio_note = nullptr;
    QLabel* _cancelados_note = nullptr;
    QCustomPlot* _kpis_canvas_main = nullptr;
    QToolButton* _details_btn = nullptr;
    QWidget* _details_container = nullptr;
    QCustomPlot* _kpis_canvas_clients = nullptr;
    QCustomPlot* _kpis_canvas_providers = nullptr;
    QScrollArea* _scroll_area = nullptr;
};

} // namespace kontaro
