#pragma once

#include "filelist/filelistview.h"
#include "shell/controllist.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The window's controls as a test finds them: by the object names a user, a skin or an
// accessibility tool sees, never by the window's own members.
template <typename T>
T* findControl(const QWidget& window, const char* name)
{
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control)
        qFatal("the window has no control named %s", name);
    return control;
}

// Every control of the window, found by its object name.
struct WindowControls {
    explicit WindowControls(const QWidget& w)
    {
#define CORVANE_FIND_CONTROL(member, name, kind, ...) \
    member = findControl<corvane::ControlClassOf<corvane::ControlKind::kind>>(w, corvane::objectName::member);
        CORVANE_WINDOW_CONTROLS(CORVANE_FIND_CONTROL)
#undef CORVANE_FIND_CONTROL
    }

#define CORVANE_CONTROL_FIELD(member, name, kind, ...) corvane::ControlClassOf<corvane::ControlKind::kind>* member = nullptr;
    CORVANE_WINDOW_CONTROLS(CORVANE_CONTROL_FIELD)
#undef CORVANE_CONTROL_FIELD
};

// The controls of a window: ui(window).startButton.
inline WindowControls ui(const QWidget& window)
{
    return WindowControls(window);
}
