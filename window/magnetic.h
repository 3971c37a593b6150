// The magnetic panels: the program moves the main window and the two panels
// itself when they are dragged by their caption bars. A dragged panel jumps
// to the screen edges, to the main window's edges and against the other
// panel once it comes closer than SnapDistance; one that jumped against the
// main window or the other panel is docked (Tag = DockedTag) and travels
// along when the main window is dragged.
#pragma once

#include <windows.h>

#include "platform/window.h"

namespace vexillor::window {

class ImagePanel;
class TVexillorForm;

// A distance snaps when its absolute value is below this.
constexpr unsigned char SnapDistance = 20;

// The drag in progress. One for the three windows: only the window that was
// pressed gets the mouse until the release.
struct DragState {
  bool dragActive = false;
  POINT dragOrigin{0, 0};  // client coordinates of the press (Y < 0 on the caption bar)
};
extern DragState drag;

// The hit test of the three windows, given the platform's own answer: the
// caption bar is client area, so a press there reaches the window's own
// mouse handlers and the system never starts its own move.
LRESULT CaptionAsClient(LRESULT platformAnswer);

// A press in one of the three windows: the left button starts a drag.
void DragMouseDown(platform::MouseButton button, int x, int y);
// A release of any button, or the mouse capture lost: the drag ends.
void DragMouseUp();

// A mouse move over the main window while a drag is on: the main window moves
// by the pointer's travel and the docked panels follow at their offsets.
void DragMainWindow(TVexillorForm& main, int x, int y);
// A mouse move over a panel while a drag is on: the panel moves by the
// pointer's travel, undocked, then snaps.
void DragPanel(ImagePanel& panel, int x, int y);

// Whether the panel's rectangle touches the main window's rectangle grown by
// SnapDistance on every side.
bool IsNearMainWindow(const ImagePanel& panel);

// Moves the panel to its wanted position corrected by the snapping rules
// (only while "Dock windows" is checked), docking it where a rule against
// the main window or the other panel applied.
void SnapPanel(ImagePanel& panel);

}  // namespace vexillor::window
