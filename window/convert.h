// The main window of the converter (TVexillorForm, module convert): the file
// commands, the conversion commands, the options and the information labels
// of the BMP side and the EPA side. It is the codec's host: the codec asks
// its questions, resets a side and shows the EPA rendering through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/picture.h"
#include "platform/registry.h"
#include "platform/speed_button.h"

namespace vexillor::window {

class TVexillorForm : public platform::Form, public CodecHost {
 public:
  // Creates the window; `arguments` are the program's command-line arguments
  // (the first one, when present, is a file to open at the first activation).
  explicit TVexillorForm(const std::vector<std::string>& arguments);
  ~TVexillorForm() override;

  // ---- Controls, in their group boxes -------------------------------------
  platform::GroupBox BMPPanel, ControlPanel, EPAPanel, GroupBox1, GroupBox2;
  platform::SpeedButton OpenBMP, SaveBMP;
  platform::GroupBox BMPInfoPanel;
  platform::Label BMPWidth, BMPHeight, BMPBPP, BMPFileSize, BMPFileName;
  platform::SpeedButton BMPtoEPAButton, EPAtoBMPButton, EPAtoEPAButton;
  platform::GroupBox GroupBox3;
  platform::RadioButton RadioAWBM1, RadioAWBM2;
  platform::SpeedButton OpenEPA, SaveEPA;
  platform::GroupBox EPAInfoPanel;
  platform::Label EPAWidth, EPAHeight, EPAVersion, EPAFileSize, EPAFileName;
  platform::SpeedButton ToolButton1, ToolButton2, ToolButton3;
  platform::CheckBox ShowGird, DisableMessages, DisableHints, SaveSettings, FlatButtons, MagneticPanels;

  // The pictures shown in the panels.
  platform::Picture bmpPicture, epaPicture;

  // The four file dialogs (the commands set the file name before each use).
  platform::FileDialogOptions OpenBMPFileDialog, SaveBMPFileDialog, OpenEPAFileDialog, SaveEPAFileDialog;

  // Recorded offsets of the panels from the main window (docking).
  POINT bmpPanelOffset{0, 0}, epaPanelOffset{0, 0};

  // ---- Commands -------------------------------------------------------------
  void OpenBMPClick();
  void SaveBMPClick();
  void OpenEPAClick();
  void SaveEPAClick();
  void BMPtoEPAButtonClick();
  void EPAtoBMPButtonClick();
  void EPAtoEPAButtonClick();
  void ExitProgram();
  void ShowHelp();
  void AboutVexillor();

  // ---- Options --------------------------------------------------------------
  void DisableHintsClick();
  void FlatButtonsClick();
  void DisableMessagesMouseUp();
  void ShowGirdClick();
  void MagneticPanelsClick();
  void LoadSettings(platform::Registry& registry);
  void WriteSettings();

  // ---- The two sides --------------------------------------------------------
  void ResetBmpSide() override;
  void ResetEpaSide() override;

  // The activation step: the self-check, then a pending file.
  void FormActivate() override;

  // ---- CodecHost --------------------------------------------------------------
  MessageResult ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override;
  bool MessagesDisabled() const override;
  void SetEpa1Allowed(bool allowed) override;
  bool ShowEpaRendering() override;
  void ArrowCursor() override;

 protected:
  bool FormCloseQuery() override;
  void FormDestroy() override;
  // Dragging: the caption bar is client area, the window moves itself and
  // takes the docked panels along (window/magnetic.h).
  LRESULT FormHitTest(LRESULT platformAnswer) override;
  void FormMouseDown(platform::MouseButton button, int x, int y) override;
  void FormMouseMove(int x, int y) override;
  void FormMouseUp(platform::MouseButton button, int x, int y) override;
  void FormCaptureLost() override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void CheckFonts();
  void CenterOnScreen();
  void SetFileLabel(platform::Label& label, const std::string& path);
  void OpenPendingFile();
  bool selfChecked_ = false;
};

// The process-wide reference to the main window, null until it exists.
extern TVexillorForm* VexillorForm;

// Result of the program's check of its own file for damage.
enum class SelfCheckResult { Sound, Damaged, NotChecked };
SelfCheckResult CheckProgramFile();
// The checksum stored in a program file's PE header and the one its bytes
// give (the 16-bit sum with end-around carry, the field itself counted as
// zero, plus the file length: what MapFileAndCheckSumA reports, computed here
// so that the check loads no DLL of its own at start). False when the file
// cannot be read or is not a PE file.
bool ProgramFileChecksums(const std::string& path, std::uint32_t& stored, std::uint32_t& computed);
// A script for the check in tests (null: check the real file).
void SetSelfCheckScript(std::function<SelfCheckResult()> script);

}  // namespace vexillor::window
