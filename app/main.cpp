#include "filelist/filelistcommands.h"
#include "corvane/version.h"
#include "engine/run/extractionrun.h"
#include "engine/base/interruptwatcher.h"
#include "engine/base/localtext.h"
#include "shell/mainwindow.h"
#include "shell/qtprompts.h"
#include "services/settingsstore.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: corvane [--] [PATH...]\n"
    "       corvane --help | --version\n"
    "\n"
    "Opens Corvane's window. Files and folders named join its list as dropped ones do;\n"
    "after \"--\" every argument is a path, even one that begins with \"-\".\n"
    "To extract without the window, see corvane-extract --help.\n";

bool isOptionEnd(const char* argument)
{
    return std::strcmp(argument, "--") == 0;
}

// An argument that reads as an option rather than a path ("-" alone is a name).
bool isOption(const char* argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}

} // namespace

int main(int argc, char* argv[])
{
    // Answered before any window system is needed.
    for (int i = 1; i < argc && !isOptionEnd(argv[i]); ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("corvane " CORVANE_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style, ...); any other option is a
    // mistake, not a file to list.
    QStringList given;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && isOptionEnd(argv[i])) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && isOption(argv[i])) {
            std::fprintf(stderr, "corvane: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
        given.append(corvane::decodeLocal(argv[i]));
    }
    corvane::QtPrompts prompts;
    corvane::SettingsStore settings;
    corvane::MainWindow window({ &prompts, &settings, QCoreApplication::applicationDirPath() });
    prompts.setParent(&window);
    prompts.setSettings(&settings);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.run().abort(); });
    // SIGINT, SIGTERM and SIGHUP end a run as closing the window does, then the program.
    corvane::InterruptWatcher interrupts;
    QObject::connect(&interrupts, &corvane::InterruptWatcher::interrupted, &window, [&] {
        window.run().abort();
        app.exit(interrupts.exitStatus());
    });
    // A signal that comes while a start-up message is open ends that message's loop
    // (and any later one's) but not the window's, which has yet to start: it ends the
    // program here.
    window.load();
    if (interrupts.signalNumber() != 0)
        return interrupts.exitStatus();
    // Files and folders named on the command line (a file manager's "Open with") join
    // the list as dropped ones do; their bytes are kept, names that are not UTF-8 too.
    window.fileListCommands().addGivenPaths(given);
    if (interrupts.signalNumber() != 0)
        return interrupts.exitStatus();
    window.placeOnScreen();
    window.show();
    return app.exec();
}
