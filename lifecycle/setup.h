// The first-run dialog (TSetupForm, module setup): shown once, before the
// main window, when the product key has no product name yet. It offers the
// shortcuts on the desktop and in the Start menu and makes the ticked ones.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/speed_button.h"

namespace vexillor::lifecycle {

class TSetupForm : public platform::Form {
 public:
  TSetupForm();
  ~TSetupForm() override;

  platform::Label Label1, Label2;
  platform::CheckBox Desktop, Start;
  platform::Bevel Bevel1;
  platform::SpeedButton RxSpeedButton1;

  // "Run Program !": makes the ticked shortcuts, then closes the dialog. A
  // shortcut that cannot be made ends it there (the error is shown, the
  // later shortcuts are not made, the dialog stays open).
  void RxSpeedButton1Click();
};

// The process-wide reference, null while the dialog does not exist.
extern TSetupForm* SetupForm;

}  // namespace vexillor::lifecycle
