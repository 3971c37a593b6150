#include "window/magnetic.h"

#include <cstdlib>

#include "window/convert.h"
#include "window/panels.h"

namespace vexillor::window {

DragState drag;

namespace {

bool Snaps(int distance) { return std::abs(distance) < SnapDistance; }

// The other panel of `panel`, or null when it does not exist.
ImagePanel* OtherPanel(const ImagePanel& panel) {
  if (&panel == Form2) return Form3;
  if (&panel == Form3) return Form2;
  return nullptr;
}

// Moves a docked panel (shown or hidden) to the main window's position plus
// its offset; a panel that does not exist is skipped and the other one still
// follows.
void Follow(ImagePanel* panel, const platform::Rect& main, POINT offset) {
  if (panel == nullptr || panel->Tag() != DockedTag) return;
  panel->SetLeft(main.left + offset.x);
  panel->SetTop(main.top + offset.y);
}

}  // namespace

LRESULT CaptionAsClient(LRESULT platformAnswer) { return platformAnswer == HTCAPTION ? HTCLIENT : platformAnswer; }

void DragMouseDown(platform::MouseButton button, int x, int y) {
  if (button != platform::MouseButton::Left) return;
  drag.dragActive = true;
  drag.dragOrigin = POINT{x, y};
}

void DragMouseUp() { drag.dragActive = false; }

void DragMainWindow(TVexillorForm& main, int x, int y) {
  if (!drag.dragActive) return;
  const int dx = x - drag.dragOrigin.x;
  const int dy = y - drag.dragOrigin.y;
  main.SetLeft(main.Left() + dx);
  main.SetTop(main.Top() + dy);
  const platform::Rect moved = main.Bounds();
  Follow(Form2, moved, main.bmpPanelOffset);
  Follow(Form3, moved, main.epaPanelOffset);
}

void DragPanel(ImagePanel& panel, int x, int y) {
  if (!drag.dragActive) return;
  const int dx = x - drag.dragOrigin.x;
  const int dy = y - drag.dragOrigin.y;
  panel.wantLeft = panel.Left() + dx;
  panel.wantTop = panel.Top() + dy;
  panel.newLeft = panel.wantLeft;
  panel.newTop = panel.wantTop;
  panel.SetTag(0);  // every step undocks first
  SnapPanel(panel);
}

bool IsNearMainWindow(const ImagePanel& panel) {
  if (VexillorForm == nullptr) return false;
  const int t = SnapDistance;
  const platform::Rect p = panel.Bounds();
  const platform::Rect m = VexillorForm->Bounds();
  return p.left + p.width >= m.left - t && p.left <= m.left + m.width + t && p.top + p.height >= m.top - t &&
         p.top <= m.top + m.height + t;
}

void SnapPanel(ImagePanel& panel) {
  TVexillorForm* main = VexillorForm;
  const platform::Rect own = panel.Bounds();
  const int x = panel.wantLeft;
  const int y = panel.wantTop;
  const int w = own.width;
  const int h = own.height;
  // The rules against the main window and the other panel dock the panel.
  auto dockLeft = [&panel](int left) {
    panel.newLeft = left;
    panel.SetTag(DockedTag);
  };
  auto dockTop = [&panel](int top) {
    panel.newTop = top;
    panel.SetTag(DockedTag);
  };

  if (main != nullptr && main->MagneticPanels.Checked()) {
    // Screen edges; these never dock.
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    if (Snaps(x)) panel.newLeft = 0;
    if (Snaps(x + w - sw)) panel.newLeft = sw - w;
    if (Snaps(y)) panel.newTop = 0;
    if (Snaps(y + h - sh)) panel.newTop = sh - h;

    if (IsNearMainWindow(panel)) {
      const platform::Rect m = main->Bounds();
      const int ml = m.left, mt = m.top, mw = m.width, mh = m.height;
      const bool againstLeft = Snaps(x + w - ml);
      const bool againstRight = Snaps(x - (ml + mw));
      const bool againstBottom = Snaps(y - (mt + mh));
      const bool againstTop = Snaps(y + h - mt);
      // Every rule that holds overwrites what an earlier one set.
      if (againstLeft) dockLeft(ml - w);     // right edge at the main window's left edge
      if (againstTop) dockTop(mt - h);       // bottom edge at its top edge
      if (againstRight) dockLeft(ml + mw);   // left edge at its right edge
      if (againstBottom) dockTop(mt + mh);   // top edge at its bottom edge
      if (againstLeft || againstRight) {     // beside it: bottoms aligned, tops aligned winning
        if (Snaps(y + h - (mt + mh))) dockTop(mt + mh - h);
        if (Snaps(y - mt)) dockTop(mt);
      }
      if (againstBottom || againstTop) {     // below or above it: lefts aligned, rights aligned winning
        if (Snaps(x - ml)) dockLeft(ml);
        if (Snaps(x + w - (ml + mw))) dockLeft(ml + mw - w);
      }
      // Against the other panel, when that one stands above or below the
      // main window's band; the panel's own height does not matter here.
      if (const ImagePanel* other = OtherPanel(panel)) {
        const platform::Rect o = other->Bounds();
        const bool outsideBand = o.top + o.height < mt + SnapDistance || o.top > mt + mh - SnapDistance;
        if (outsideBand && Snaps(x + w - o.left)) dockLeft(o.left - w);
        if (outsideBand && Snaps(x - (o.left + o.width))) dockLeft(o.left + o.width);
      }
    }
  }

  panel.SetTop(panel.newTop);
  panel.SetLeft(panel.newLeft);
  panel.wantTop = panel.Top();
  panel.wantLeft = panel.Left();
}

}  // namespace vexillor::window
