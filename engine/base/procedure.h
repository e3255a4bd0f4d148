#pragma once

#include "engine/base/errorreporter.h"
#include "engine/base/failure.h"

#include <QString>

#include <exception>
#include <utility>

namespace corvane {

/// One call of a reporting procedure: it numbers its steps, and a failing step is
/// reported with the procedure's location and the step's line, then the procedure goes
/// on with the next step. The current line starts at 0 and stays that of the last
/// numbered step reached.
class Procedure {
public:
    Procedure(QString location, ErrorReporter* reporter)
        : m_location(std::move(location))
        , m_reporter(reporter)
    {
    }

    /// Runs the numbered step `line`; true when it did not fail.
    template <typename Body>
    bool step(int line, Body&& body)
    {
        m_line = line;
        return guard(std::forward<Body>(body));
    }

    /// Runs statements that belong to the current step, under its line.
    template <typename Body>
    bool guard(Body&& body)
    {
        bool ok = false;
        return attempt([&] { body(); ok = true; }) && ok;
    }

    /// A numbered if-else test. A test that fails is reported and counts as holding,
    /// so execution goes on with the first step of the branch taken when it holds.
    template <typename Condition>
    bool test(int line, Condition&& condition)
    {
        m_line = line;
        bool holds = true;
        attempt([&] { holds = condition(); });
        return holds;
    }

    /// Reports a failure of the current step found without an exception.
    void report(const QString& description);

    int line() const { return m_line; }
    void setLine(int line) { m_line = line; }
    const QString& location() const { return m_location; }

private:
    // Runs the body; a failure is reported. False when it failed.
    template <typename Body>
    bool attempt(Body&& body)
    {
        try {
            body();
            return true;
        } catch (const Failure& failure) {
            report(failure.description());
        } catch (const std::exception& error) {
            report(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }

    QString m_location;
    ErrorReporter* m_reporter;
    int m_line = 0;
};

} // namespace corvane
