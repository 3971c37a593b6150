// The About box (TAboutBox, module about): the program's icon, name and
// version, what the check of its own file found, the credit lines with their
// mail and web links, the link to the download page, and OK.
#pragma once

#include <string>

#include "about/MyLabel.h"
#include "about/lrsbmp32.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/speed_button.h"

namespace vexillor::about {

// The screen cursor number of the pointing hand over the links.
constexpr int kHandCursor = 5;

// Where the links lead (the project's own addresses).
inline constexpr char kProjectMail[] = "vexillor@example.org";
inline constexpr char kProjectMailTo[] = "mailto:The vexillor project <vexillor@example.org>";
inline constexpr char kProjectSite[] = "vexillor.example.org";
inline constexpr char kProjectSiteUrl[] = "https://vexillor.example.org/";
inline constexpr char kDownloadUrl[] = "https://vexillor.example.org/download/";

class TAboutBox : public platform::Form {
 public:
  // `selfCheck` is the line telling what the check of the program file
  // found; `flatButtons` whether the main window's buttons are flat.
  TAboutBox(HWND owner, const std::string& selfCheck, bool flatButtons);
  ~TAboutBox() override;

  platform::Label Label3, Label7, Label5, Label6;
  TLrsBmp LrsBmp2, LrsBmp4, LrsBmp3, LrsBmp5;
  platform::SpeedButton ToolbarButton971;
  TMyLabel MyLabel1;
  platform::GroupBox GroupBox1;
  platform::Control* Image1;  // the program's icon, in GroupBox1
  platform::Label Label1, Label2;
  platform::GroupBox GroupBox2;

  void CloseAboutBox();

 private:
  void FormCreate(const std::string& selfCheck, bool flatButtons);
};

// The process-wide reference, null while no box exists.
extern TAboutBox* AboutBox;

}  // namespace vexillor::about
