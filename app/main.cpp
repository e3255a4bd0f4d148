#include "filelist/filelistcommands.h"
#include "corvane/version.h"
#include "engine/extraction.h"
#include "engine/interrupts.h"
#include "engine/localtext.h"
#include "shell/mainwindow.h"
#include "shell/qtprompts.h"
#include "shell/settingsstore.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Answered before any window system is needed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("corvane " CORVANE_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    corvane::QtPrompts prompts;
    corvane::SettingsStore settings;
    corvane::MainWindow window({ &prompts, &settings, QCoreApplication::applicationDirPath() });
    prompts.setParent(&window);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.run().abort(); });
    // SIGINT, SIGTERM and SIGHUP end a run as closing the window does, then the program.
    corvane::InterruptWatcher interrupts;
    QObject::connect(&interrupts, &corvane::InterruptWatcher::interrupted, &window, [&] {
        window.run().abort();
        app.exit(interrupts.exitStatus());
    });
    window.load();
    // Files and folders named on the command line (a file manager's "Open with") join
    // the list as dropped ones do; their bytes are kept, names that are not UTF-8 too.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(corvane::decodeLocal(argv[i]));
    window.fileListCommands().addGivenPaths(given);
    window.show();
    return app.exec();
}
