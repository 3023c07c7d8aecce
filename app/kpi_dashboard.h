// The "KPIs" page: eight value cards, the monthly chart and, on demand,
// the top-five client and supplier charts.
#pragma once

#include "kpis.h"
#include "models.h"

#include <QMap>
#include <QWidget>

#include <optional>
#include <utility>

class QCustomPlot;
class QFrame;
class QLabel;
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

    static std::pair<QFrame*, QLabel*> _create_kpi_card(const QString& title);
    void _toggle_details();

    QWidget* kpis_scroll_content = nullptr;
    QMap<QString, QLabel*> kpi_value_labels;
    QCustomPlot* kpis_canvas_main = nullptr;
    QToolButton* details_btn = nullptr;
    QWidget* details_container = nullptr;
    QCustomPlot* kpis_canvas_clients = nullptr;
    QCustomPlot* kpis_canvas_providers = nullptr;
};

}  // namespace kontaro
