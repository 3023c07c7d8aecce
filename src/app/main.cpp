// Process entry: the program reads no arguments and exits 0 when the window closes.
#include "gui/main.h"

int main()
{
    kontaro::main();
    return 0;
}
