#pragma once

namespace corvane {

/// What a command may know of the window and change in it, beyond its own controls:
/// whether it is busy (the hourglass shows) or closing, and the busy pointer.
class WindowState {
public:
    virtual ~WindowState() = default;
    virtual bool isBusy() const = 0;
    virtual bool isClosing() const = 0;
    virtual void setBusy(bool busy) = 0;
};

} // namespace corvane
