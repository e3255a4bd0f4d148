#include "engine/extraction.h"
#include "engine/interrupts.h"
#include "shell/form1.h"
#include "shell/qtprompts.h"
#include "shell/settingsstore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    corvane::QtPrompts prompts;
    corvane::SettingsStore settings;
    corvane::Form1 window({ &prompts, &settings, QCoreApplication::applicationDirPath() });
    prompts.setParent(&window);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.run().abort(); });
    // SIGINT, SIGTERM and SIGHUP end a run as closing the window does, then the program.
    corvane::InterruptWatcher interrupts;
    QObject::connect(&interrupts, &corvane::InterruptWatcher::interrupted, &window, [&] {
        window.run().abort();
        app.exit(interrupts.exitStatus());
    });
    window.Form_Load();
    window.show();
    return app.exec();
}
