/*
 * Runs Qt's pending events once, or does nothing while no application object exists.
 */
#include "engine/base/eventyield.h"

#include <QCoreApplication>

namespace corvane {

void yieldToWindowSystem()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace corvane
