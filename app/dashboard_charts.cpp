#include "dashboard_charts.h"
