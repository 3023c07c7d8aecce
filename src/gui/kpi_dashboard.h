// The "KPIs" page: eight value cards, the monthly chart and, on demand,
// the top-five client and supplier charts.
#pragma once

#include "core/kpis.h"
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
    explicit KpiDashboard(QWidget* parent = nullptr);

    // Redraws cards and charts; does nothing while `kpis` is empty (no scan
    // has finished yet). `theme` is the effective theme.
    void update_view(const std::optional<Kpis>& kpis, const CfdiList& ingresos,
                     const CfdiList& egresos, const QString& theme);

    // A card frame with its title above a value label reading "0".
    static std::pair<QFrame*, QLabel*> _create_kpi_card(const QString& title);
    // Shows the detail charts exactly when `details_btn` is checked.
    void _toggle_details();

    QWidget* kpis_scroll_content = nullptr;
    // KPI key ("total_ingresos", …, "conteo_cfdi") -> the card's value label.
    QMap<QString, QLabel*> kpi_value_labels;
    QCustomPlot* kpis_canvas_main = nullptr;
    QToolButton* details_btn = nullptr;
    QWidget* details_container = nullptr;
    QCustomPlot* kpis_canvas_clients = nullptr;
    QCustomPlot* kpis_canvas_providers = nullptr;

private:
    QScrollArea* _scroll_area = nullptr;
};

}  // namespace kontaro
