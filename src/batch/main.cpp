/*
 * Hands the process arguments to batch_main and returns its exit status.
 */
#include "batch/batch.h"

int main(int argc, char** argv)
{
    return kontaro::batch_main(argc, argv);
}
