#pragma once
// Window activation as the window system delivers it, for behaviours that run when a window
// becomes the active one: no test calls the activation steps by hand.
class QWidget;

namespace testing_support {

// Shows the window if needed, makes it the active window and delivers the events. True when
// it is the active window afterwards.
bool makeActive(QWidget* window);

// Another window of the program becomes active, then `window` again: what the clerk does by
// going to another window and coming back. True when `window` is active afterwards.
bool comeBackTo(QWidget* window);

}  // namespace testing_support
