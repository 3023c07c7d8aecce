/*
 * Skips argv[0], decodes the rest from the local 8-bit encoding and exits with run_batch's status.
 */
#include "batch.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return kontaro::run_batch(arguments);
}
