#include "main.h"

#include "ui_main.h"

namespace kontaro {

int main()
{
    return run_app();
}

}  // namespace kontaro
