// The two floating picture panels beside the main window: the BMP panel
// (TForm2, module Unit2) and the EPA panel (TForm3, module Unit3). Each shows
// one picture in an image control inside a raised frame, opens a file on a
// double click, takes files dropped from the shell and discards its picture
// (after offering to save it) when it is closed, which only hides it.
#pragma once

#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/image_control.h"
#include "platform/picture.h"

namespace vexillor::window {

// The docked marker of a panel's Tag.
constexpr int DockedTag = 997;

// Outer size of a panel after a side was reset.
constexpr int kPanelResetWidth = 150;
constexpr int kPanelResetHeight = 160;

class ImagePanel : public platform::Form {
 public:
  platform::Bevel Bevel1;
  platform::ImageControl Image;

  // Positions used by the docking of the panels.
  int wantLeft = 0, wantTop = 0, newLeft = 0, newTop = 0;

  // Gives the panel the reset size and empties its picture.
  void ResetPanel();

 protected:
  ImagePanel(const char* className, const char* caption);
  // The common part of creation: docked marker and the drag positions.
  void PlaceBeside(int left, int top);
  // Dragging by the caption bar, with snapping (window/magnetic.h).
  LRESULT FormHitTest(LRESULT platformAnswer) override;
  void FormMouseDown(platform::MouseButton button, int x, int y) override;
  void FormMouseMove(int x, int y) override;
  void FormMouseUp(platform::MouseButton button, int x, int y) override;
  void FormCaptureLost() override;
};

class TForm2 : public ImagePanel {
 public:
  TForm2();
  ~TForm2() override;
  platform::ImageControl& ImageBMP() { return Image; }

 protected:
  void FormClose(platform::CloseAction& action) override;
};

class TForm3 : public ImagePanel {
 public:
  TForm3();
  ~TForm3() override;
  platform::ImageControl& ImageEPA() { return Image; }

  // The application-wide hook: a file drop on either panel is opened here.
  void AppMessage(MSG& message, bool& handled);
  // Opens the files of one shell drop (at most the first two).
  void HandleDroppedFiles(HDROP drop);

 protected:
  void FormShow() override;
  void FormClose(platform::CloseAction& action) override;
};

// Shows `picture` in `panel` and fits the panel to it (bevel 8 pixels larger
// than the picture, window 6 wider and 26 taller than the bevel).
void ShowInPanel(ImagePanel& panel, const platform::Picture& picture);

// The process-wide references, null until the window exists.
extern TForm2* Form2;
extern TForm3* Form3;

}  // namespace vexillor::window
