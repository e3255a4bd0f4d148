#pragma once

#include <QString>

namespace corvane {

/// The window's progress bar, as the run and the tool wait use it: a text shown on
/// the bar and a value from 0 to 100.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
};

} // namespace corvane
