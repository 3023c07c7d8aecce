// The main window: header, load command, counters, the three pages and the
// export row.
#pragma once

#include "kpis.h"
#include "models.h"
#include "settings.h"
#include "user_dialogs.h"

#include <QMainWindow>

#include <memory>
#include <optional>

namespace kontaro {


class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `dialogs` answers the window's questions; the real Qt dialogs when null.
    explicit MainWindow(std::unique_ptr<UserDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    Settings settings;
    CfdiList cfdis;
    CfdiList ingresos;
    CfdiList egresos;
    ConceptoList concepts;
    std::optional<Kpis> kpis_data;
    int invalid_count = 0;
    int duplicates_count = 0;
    int cfdi33_count = 0;

private:
    std::unique_ptr<UserDialogs> _dialogs;
};

// Creates the application object, shows the window and runs the event loop.
int run_app();

}  // namespace kontaro
