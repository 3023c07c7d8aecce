/*
 * Hands control to run_app and returns its exit code unchanged.
 */
#include "gui/main.h"

#include "gui/main_window.h"

namespace kontaro {

int main()
{
    // Blocks until the event loop ends; 0 if the RFC prompt was declined.
    return run_app();
}

}  // namespace kontaro
