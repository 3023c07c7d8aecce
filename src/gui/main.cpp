#include "gui/main.h"

#include "gui/ui_main.h"

namespace kontaro {

int main()
{
    return run_app();
}

}  // namespace kontaro
