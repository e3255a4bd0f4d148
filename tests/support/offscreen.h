#pragma once

#include <QtGlobal>

// Widget tests draw offscreen unless QT_QPA_PLATFORM says otherwise, so that a test run
// by hand from the build folder sees the screen CTest gives it, with or without a
// display. (Set before main(), before the application object reads it.)
namespace {
[[maybe_unused]] const bool g_offscreenByDefault = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
} // namespace
