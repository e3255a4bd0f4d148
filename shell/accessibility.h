#pragma once

class QTreeWidget;
class QWidget;

namespace corvane {

/// Makes the window usable with a screen reader and the keyboard: the window is a frame,
/// every control has a name that says what it does (its caption, or what its look says,
/// "Choose output folder" for "..."), its hint as its description, and Return or Enter
/// presses the focused push button, as Space does.
void makeWindowAccessible(QWidget* window);

/// The rows of `rows` as an assistive technology sees them: a list of check boxes named
/// by their first column, each ticked or not, whose one action ticks or unticks it, and
/// whose changes of tick and focus are told as they happen.
void makeCheckListAccessible(QTreeWidget* rows);

} // namespace corvane
