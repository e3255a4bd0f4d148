#include "cli/extractcommand.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/localtext.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Qt's own arguments() turn bytes that are not UTF-8 into U+FFFD: a file named so
    // could then not be found. The bytes are kept as they are.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(corvane::decodeLocal(argv[i]));
    corvane::InterruptWatcher interrupts;
    return corvane::runExtractCommand(arguments, stdout, stderr, ::isatty(STDERR_FILENO), &interrupts);
}
