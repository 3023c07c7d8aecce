// Process entry. --version and --help are answered on the terminal before
// any application object exists, so they need no window system; otherwise
// the window is shown and the program exits 0 when it closes.
#include "core/version.h"
#include "gui/main_window.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Uso: kontaro [--version | --help]\n";

const char kHelp[] = "\n"
                     "Abre la ventana de Kontaro: carga facturas CFDI (XML 3.3 y 4.0), muestra\n"
                     "sus ingresos, egresos y KPI, y los exporta a Excel y a PDF. Para trabajar\n"
                     "sin pantalla use kontaro-batch.\n"
                     "\n"
                     "Opciones:\n"
                     "  -h, --help   muestra esta ayuda\n"
                     "  --version    muestra la versión\n";

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kontaro %s\n", kontaro::application_version().toUtf8().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        std::fprintf(stderr, "kontaro: opción desconocida: «%s»\n", argv[i]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    kontaro::run_app();
    return 0;
}
