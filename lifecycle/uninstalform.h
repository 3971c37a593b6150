// The uninstaller window (TForm1, module uninstalform): the only window of
// removal mode. One press of its button, after one confirmation, removes the
// program's files, its folder, its registry records and its shortcuts, step
// by step on six labels and a gauge, and lists what could not be removed.
#pragma once

#include <functional>
#include <string>

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/speed_button.h"

namespace vexillor::lifecycle {

class TForm1 : public platform::Form {
 public:
  TForm1();
  ~TForm1() override;

  platform::SpeedButton RxSpeedButton1;
  platform::Label Label1, Label5, Label2, Label3, Label4, Label6;
  platform::Gauge ProgressBar1;

  // False while the removal runs: the window cannot be closed then.
  bool closeAllowed = true;
  // One line per failed step, each ended by "\n\r".
  std::string uninstallErrors;

  // The removal procedure, run once by the button.
  void RxSpeedButton1Click();

  // What the procedure does outside the window; tests put stand-ins here.
  std::function<void()> endProcess;                        // "No" to the question
  std::function<void(int ms)> pause;                       // the half-second pauses
  std::function<void(const std::string&)> scheduleDelete;  // the running copy, at the next start of Windows
  std::string runningProgram;                              // the file to schedule (this process's own)

 protected:
  bool FormCloseQuery() override { return closeAllowed; }

 private:
  void Refresh();
  void AddError(const std::string& line) { uninstallErrors += line + "\n\r"; }
  void Progress(int value) { ProgressBar1.SetProgress(value); }
  void Step() { ProgressBar1.SetProgress(ProgressBar1.Progress() + 1); }
  // The steps that may stop at an error (program files to uninstall entry);
  // `step` names the one that runs.
  void RemoveInstallation(const char*& step);
  void RemoveShortcuts();
};

// The process-wide reference, null while the window does not exist.
extern TForm1* Form1;

}  // namespace vexillor::lifecycle
