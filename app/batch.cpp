/*
 * Writes one notice to stderr and returns 2, whatever the arguments.
 */
#include "batch.h"

#include <cstdio>

namespace kontaro {

int run_batch(const QStringList& /*arguments*/)
{
    std::fputs("kontaro-batch: aún no disponible\n", stderr);
    return 2;
}

}  // namespace kontaro
