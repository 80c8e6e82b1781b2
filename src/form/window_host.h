// The seam between the window's model and a front end.
//
// A front end (the console program, the Win32 window, a test script)
// implements WindowHost and hands it to the core. The core then:
//  - asks it for message boxes, the open-file dialog and message pumping
//    (platform::UserInterface);
//  - tells it about every change of a control or of the timer
//    (ComponentObserver::Changed) and asks for immediate redraws
//    (ComponentObserver::Repaint);
//  - tells it when the window closes (WindowClosed), after which the front
//    end ends its message loop once the current event has returned.
// The front end, in turn, feeds the model its events through the form's
// event entry points (TF_VornexUpData::PerformClick, PerformTimer,
// PerformClose), which apply the common error display.
#pragma once

#include <cstdint>

#include "form/controls.h"
#include "platform/user_interface.h"

namespace vsu::form {

class WindowHost : public platform::UserInterface, public ComponentObserver {
 public:
  // The window was closed (by closeOK, B_exit, a failed keyword check or
  // the close box). The process ends when the current event returns.
  virtual void WindowClosed() = 0;
  // Native handle of the window, passed as owner to started programs; 0
  // where there is none.
  virtual uintptr_t NativeHandle() { return 0; }
};

}  // namespace vsu::form
