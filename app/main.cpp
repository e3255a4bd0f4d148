#include "engine/extraction.h"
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
    window.Form_Load();
    window.show();
    return app.exec();
}
