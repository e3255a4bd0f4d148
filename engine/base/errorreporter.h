#pragma once

#include <QString>

namespace corvane {

/// Shows the uniform "Application Error" report and waits until it is dismissed.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void reportError(const QString& text) = 0;
};

/// Passes reports on to another reporter and counts them.
class CountingReporter : public ErrorReporter {
public:
    CountingReporter(ErrorReporter& target, int& count)
        : m_target(target)
        , m_count(count)
    {
    }
    void reportError(const QString& text) override
    {
        ++m_count;
        m_target.reportError(text);
    }

private:
    ErrorReporter& m_target;
    int& m_count;
};

} // namespace corvane
