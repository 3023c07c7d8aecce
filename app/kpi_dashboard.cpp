/*
 * Builds value cards as a frame with a label inside and hands both back.
 */
#include "kpi_dashboard.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <qcustomplot.h>

namespace kontaro {

KpiDashboard::KpiDashboard(QWidget* parent) : QWidget(parent) {}

void KpiDashboard::update_view(const std::optional<Kpis>& /*kpis*/, const CfdiList& /*ingresos*/,
                               const CfdiList& /*egresos*/, const QString& /*theme*/)
{
}

std::pair<QFrame*, QLabel*> KpiDashboard::_create_kpi_card(const QString& title)
{
    // The frame starts without a parent, so the caller must give it one or delete it; the label is
    // its child and goes with it.
    auto* frame = new QFrame;
    auto* value = new QLabel(title, frame);
    return {frame, value};
}

void KpiDashboard::_toggle_details() {}

}  // namespace kontaro
