// Process entry: the program reads no arguments and exits 0 when the window closes.
#include "gui/main_window.h"

int main()
{
    kontaro::run_app();
    return 0;
}
