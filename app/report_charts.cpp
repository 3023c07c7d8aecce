#include "report_charts.h"
