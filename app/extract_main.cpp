#include "app/extractcommand.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return corvane::runExtractCommand(app.arguments(), stdout, stderr, ::isatty(STDERR_FILENO));
}
