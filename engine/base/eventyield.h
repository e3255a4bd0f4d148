#pragma once

namespace corvane {

/// Lets the window system process pending input and repaints. Long work (the run, the
/// folder walk, loading the samples) calls it between its steps; file operations never
/// do, so that no save or removal re-enters the event loop.
void yieldToWindowSystem();

} // namespace corvane
