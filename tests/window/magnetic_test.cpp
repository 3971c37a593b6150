// Dragging the main window and the panels by their caption bars: the hit
// test, the drag state, snapping to the screen edges, to the main window and
// against the other panel, docking, the docked panels following the main
// window, and the "Dock windows" box. The mouse reaches the windows as the
// system sends it: a hit test where the pointer is, the press, then moves in
// client coordinates of the pressed window wherever it stands by then.
#include <functional>
#include <string>
#include <vector>

#include "tests/window/app_fixture.h"
#include "window/magnetic.h"

namespace vexillor::testing {
namespace {

using window::DockedTag;
using window::ImagePanel;

constexpr int kPanelWidth = 150;
constexpr int kPanelHeight = 160;

// The pointer of the tests: presses, moves and releases on one window.
class Mouse {
 public:
  // Moves the pointer over `form` to client point `grip` (Y < 0 is on the
  // caption bar) and presses the left button there.
  LRESULT Press(platform::Form& form, POINT grip) {
    form_ = &form;
    at_ = grip;
    ClientToScreen(form.Handle(), &at_);
    const LRESULT hit = HitTest(form, at_);
    SendMessageA(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
    return hit;
  }
  // Moves the pointer by dx, dy screen pixels.
  void MoveBy(int dx, int dy) {
    at_.x += dx;
    at_.y += dy;
    const POINT client = Client();
    SendMessageA(form_->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  }
  void Release() {
    const POINT client = Client();
    SendMessageA(form_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  }
  // What the window answers the system's hit test at a screen point.
  static LRESULT HitTest(platform::Form& form, POINT screen) {
    return SendMessageA(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  }

 private:
  POINT Client() const {
    POINT client = at_;
    ScreenToClient(form_->Handle(), &client);
    return client;
  }
  platform::Form* form_ = nullptr;
  POINT at_{};
};

struct Place {
  int left, top;
  bool operator==(const Place& o) const { return left == o.left && top == o.top; }
};
std::ostream& operator<<(std::ostream& out, const Place& p) { return out << "(" << p.left << ", " << p.top << ")"; }

Place PlaceOf(const platform::Window& w) { return Place{w.Left(), w.Top()}; }

class Magnetic : public RefusingAppFixture {
 protected:
  void SetUp() override {
    RefusingAppFixture::SetUp();
    window::drag = window::DragState{};
    Start();
    // The settings start empty, which checks "Dock windows".
    ASSERT_TRUE(main->MagneticPanels.Checked());
    sw = GetSystemMetrics(SM_CXSCREEN);
    sh = GetSystemMetrics(SM_CYSCREEN);
    main->SetBounds(ml, mt, main->Width(), main->Height());
    mw = main->Width();
    mh = main->Height();
  }

  // Puts a panel somewhere with a docked marker, as if it had been dragged there.
  static void Put(ImagePanel& panel, int left, int top, int tag, int width = kPanelWidth, int height = kPanelHeight) {
    panel.SetBounds(left, top, width, height);
    panel.SetTag(tag);
    panel.wantLeft = panel.newLeft = left;
    panel.wantTop = panel.newTop = top;
  }

  // Drags `form` by its caption bar through the pointer moves `steps`.
  void DragCaption(platform::Form& form, const std::vector<POINT>& steps, bool release = true) {
    EXPECT_EQ(mouse.Press(form, POINT{20, -8}), HTCLIENT);
    for (const POINT& step : steps) mouse.MoveBy(step.x, step.y);
    if (release) mouse.Release();
  }

  Mouse mouse;
  int ml = 300, mt = 200, mw = 0, mh = 0, sw = 0, sh = 0;
};

TEST_F(Magnetic, CaptionBarsAreClientAreaAndEveryOtherAnswerStays) {
  for (platform::Form* form : std::vector<platform::Form*>{main.get(), bmpPanel.get(), epaPanel.get()}) {
    SCOPED_TRACE(form->Caption());
    // Along the caption bar's middle row, from the window's left edge to its
    // right edge: what the platform says and what the window says.
    RECT client{0, 0, 0, 0};
    GetClientRect(form->Handle(), &client);
    POINT row{0, -10};
    ClientToScreen(form->Handle(), &row);
    int captions = 0, closes = 0;
    for (int x = form->Left(); x < form->Left() + form->Width(); ++x) {
      const POINT at{x, row.y};
      const LRESULT platformAnswer = DefWindowProcA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
      const LRESULT answer = Mouse::HitTest(*form, at);
      captions += platformAnswer == HTCAPTION;
      closes += platformAnswer == HTCLOSE;
      EXPECT_EQ(answer, platformAnswer == HTCAPTION ? HTCLIENT : platformAnswer) << "at x " << x;
    }
    EXPECT_GT(captions, 20);
    EXPECT_GT(closes, 5) << "the close box stays the close box";
    // The outer frame keeps the platform's answer too.
    const POINT corner{form->Left(), form->Top()};
    EXPECT_EQ(Mouse::HitTest(*form, corner), DefWindowProcA(form->Handle(), WM_NCHITTEST, 0,
                                                             MAKELPARAM(corner.x, corner.y)));
  }
}

TEST_F(Magnetic, MainWindowRecordsThePanelOffsetsOnEveryHitTest) {
  Put(*bmpPanel, 40, 500, 0);
  Put(*epaPanel, 900, 30, 0);
  POINT inside{ml + 100, mt + 100};
  Mouse::HitTest(*main, inside);
  EXPECT_EQ(main->bmpPanelOffset.x, 40 - ml);
  EXPECT_EQ(main->bmpPanelOffset.y, 500 - mt);
  EXPECT_EQ(main->epaPanelOffset.x, 900 - ml);
  EXPECT_EQ(main->epaPanelOffset.y, 30 - mt);
  bmpPanel->SetLeft(45);
  Mouse::HitTest(*main, inside);
  EXPECT_EQ(main->bmpPanelOffset.x, 45 - ml);
}

// One drag of a panel by its caption bar, from `start` so that it asks for
// `want`, and where it must land.
struct PanelDrag {
  const char* name;
  bool bmp;             // the BMP panel is dragged, else the EPA panel
  Place start, want;
  Place other;          // where the other panel stands (undocked)
  Place landing;
  int tag;
  int width = kPanelWidth, height = kPanelHeight;  // of the dragged panel
};

TEST_F(Magnetic, PanelDragStepsSnapAndDockByTheRules) {
  const int right = ml + mw, bottom = mt + mh;
  const Place farAway{600, 620};
  const std::vector<PanelDrag> cases = {
      // Screen edges: 19 pixels snap, 20 do not, in both directions; never docking.
      {"left edge 19", true, {200, 550}, {19, 550}, farAway, {0, 550}, 0},
      {"left edge 20", true, {200, 550}, {20, 550}, farAway, {20, 550}, 0},
      {"left edge -19", true, {200, 550}, {-19, 550}, farAway, {0, 550}, 0},
      {"left edge -20", true, {200, 550}, {-20, 550}, farAway, {-20, 550}, 0},
      {"right edge 19", true, {200, 550}, {sw - kPanelWidth - 19, 550}, farAway, {sw - kPanelWidth, 550}, 0},
      {"right edge 20", true, {200, 550}, {sw - kPanelWidth + 20, 550}, farAway, {sw - kPanelWidth + 20, 550}, 0},
      {"top edge 19", true, {50, 100}, {50, 19}, farAway, {50, 0}, 0},
      {"bottom edge 19", true, {50, 500}, {50, sh - kPanelHeight + 19}, farAway, {50, sh - kPanelHeight}, 0},
      {"corner", true, {50, 500}, {-5, sh - kPanelHeight - 3}, farAway, {0, sh - kPanelHeight}, 0},
      // The main window's edges, from a place near it.
      {"10 short of the left edge, 5 lower", true, {ml - kPanelWidth - 15, mt + 60},
       {ml - kPanelWidth - 10, mt + 5}, farAway, {ml - kPanelWidth, mt}, DockedTag},
      {"20 short of the left edge", true, {ml - kPanelWidth - 15, mt + 60}, {ml - kPanelWidth - 20, mt + 60},
       farAway, {ml - kPanelWidth - 20, mt + 60}, 0},
      {"left side, bottoms aligned", true, {ml - kPanelWidth - 15, mt + 100},
       {ml - kPanelWidth + 8, bottom - kPanelHeight + 12}, farAway, {ml - kPanelWidth, bottom - kPanelHeight},
       DockedTag},
      {"left side, tops win over bottoms", true, {ml - kPanelWidth - 15, mt + 10}, {ml - kPanelWidth - 3, mt + 2},
       farAway, {ml - kPanelWidth, mt}, DockedTag, kPanelWidth, mh + 5},
      {"right side", false, {right + 10, mt + 50}, {right + 8, mt + 10}, farAway, {right, mt}, DockedTag},
      {"above, lefts aligned", true, {ml + 10, mt - kPanelHeight - 10}, {ml + 5, mt - kPanelHeight - 8}, farAway,
       {ml, mt - kPanelHeight}, DockedTag},
      {"above, rights win over lefts", true, {ml + 10, mt - kPanelHeight - 10}, {ml - 4, mt - kPanelHeight - 8},
       farAway, {right - (mw + 6), mt - kPanelHeight}, DockedTag, mw + 6, kPanelHeight},
      {"below", false, {ml + 200, bottom + 15}, {ml + 200, bottom + 5}, farAway, {ml + 200, bottom}, DockedTag},
      {"over the main window, no edge near", true, {ml + 50, mt + 50}, {ml + 60, mt + 70}, farAway,
       {ml + 60, mt + 70}, 0},
      // Against the other panel: only when that one stands above or below
      // the main window's band.
      {"left of the other panel above the main window", true, {ml + 40, mt - kPanelHeight - 10},
       {ml + 200 - kPanelWidth - 8, mt - kPanelHeight - 5}, {ml + 200, mt - kPanelHeight},
       {ml + 200 - kPanelWidth, mt - kPanelHeight}, DockedTag},
      {"right of the other panel above the main window", true, {ml - 40, mt - kPanelHeight - 10},
       {ml - 45, mt - kPanelHeight - 5}, {ml - 200, mt - kPanelHeight}, {ml - 50, mt - kPanelHeight}, DockedTag},
      {"right of the other panel beside the main window", true, {ml - 40, mt - kPanelHeight - 10},
       {ml - 45, mt - kPanelHeight - 5}, {ml - 200, mt + 50}, {ml - 45, mt - kPanelHeight}, DockedTag},
  };
  for (const PanelDrag& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePanel& dragged = c.bmp ? static_cast<ImagePanel&>(*bmpPanel) : *epaPanel;
    ImagePanel& other = c.bmp ? static_cast<ImagePanel&>(*epaPanel) : *bmpPanel;
    Put(other, c.other.left, c.other.top, 0);
    Put(dragged, c.start.left, c.start.top, DockedTag, c.width, c.height);
    DragCaption(dragged, {POINT{c.want.left - c.start.left, c.want.top - c.start.top}});
    EXPECT_EQ(PlaceOf(dragged), c.landing);
    EXPECT_EQ(dragged.Tag(), c.tag);
    EXPECT_EQ(dragged.wantLeft, c.landing.left);
    EXPECT_EQ(dragged.wantTop, c.landing.top);
    EXPECT_EQ(PlaceOf(other), c.other) << "the other panel stays";
    EXPECT_EQ(PlaceOf(*main), (Place{ml, mt})) << "the main window stays";
    EXPECT_FALSE(window::drag.dragActive);
  }
}

TEST_F(Magnetic, ADragIsManyStepsEachFromWhereThePanelLanded) {
  Put(*epaPanel, 700, 600, 0);
  Put(*bmpPanel, 60, 400, 0);
  // Toward the main window's left edge: far from it the panel just moves; the
  // next step, 10 pixels short of the edge, lands it against the edge. The
  // pointer keeps its distance from where the panel was asked to go, so
  // pulling 20 back asks for 30 away from the edge; 20 forward asks for 10
  // short again, but the panel stood too far to be near the main window, and
  // only the next step docks it.
  const int gap = ml - kPanelWidth;  // the left that touches the main window
  mouse.Press(*bmpPanel, POINT{20, -8});
  struct Step {
    int dx, dy;
    Place landing;
    int tag;
  };
  const std::vector<Step> steps = {
      {gap - 10 - 60, -30, {gap - 10, 370}, 0},
      {0, mt + 5 - 370, {gap, mt}, DockedTag},
      {-20, 0, {gap - 30, mt + 5}, 0},
      {20, 0, {gap - 10, mt + 5}, 0},  // where it stood it was not near the main window
      {1, 0, {gap, mt}, DockedTag},
  };
  for (const Step& step : steps) {
    mouse.MoveBy(step.dx, step.dy);
    EXPECT_EQ(PlaceOf(*bmpPanel), step.landing);
    EXPECT_EQ(bmpPanel->Tag(), step.tag);
  }
  mouse.Release();
  EXPECT_FALSE(window::drag.dragActive);
  mouse.MoveBy(40, 40);
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{gap, mt})) << "after the release the panel no longer moves";
}

TEST_F(Magnetic, DockedPanelsFollowTheMainWindowWhichNeverSnaps) {
  Put(*bmpPanel, ml - kPanelWidth, mt, DockedTag);
  Put(*epaPanel, ml + mw + 40, mt + 40, 0);
  DragCaption(*main, {POINT{30, 40}, POINT{-10, 5}});
  EXPECT_EQ(PlaceOf(*main), (Place{ml + 20, mt + 45}));
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{ml + 20 - kPanelWidth, mt + 45}));
  EXPECT_EQ(bmpPanel->Tag(), DockedTag);
  EXPECT_EQ(PlaceOf(*epaPanel), (Place{ml + mw + 40, mt + 40})) << "an undocked panel stays behind";
  // Close to the screen's edge the main window does not jump, and the docked
  // panel follows it off the screen.
  DragCaption(*main, {POINT{-(ml + 20) + 10, 0}});
  EXPECT_EQ(main->Left(), 10);
  EXPECT_EQ(bmpPanel->Left(), 10 - kPanelWidth);
}

TEST_F(Magnetic, AHiddenDockedPanelFollowsAndReappearsAtItsOffset) {
  Put(*bmpPanel, ml - kPanelWidth, mt + 10, DockedTag);
  Put(*epaPanel, ml + mw, mt, DockedTag);
  bmpPanel->Close();
  ASSERT_FALSE(bmpPanel->Visible());
  DragCaption(*main, {POINT{-100, 60}});
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{ml - 100 - kPanelWidth, mt + 70}));
  EXPECT_EQ(PlaceOf(*epaPanel), (Place{ml - 100 + mw, mt + 60}));
  // A picture shown in it brings it back where it followed to.
  fixtures::BmpSpec logo;
  logo.width = 136;
  logo.height = 126;
  logo.stored = [](int x, int y) { return (x / 8 + y / 14) % 16; };
  workspace.pendingFile = WriteFile("logo.bmp", fixtures::BmpFile(logo));
  workspace.hasPendingFile = true;
  main->OpenBMPClick();
  EXPECT_TRUE(bmpPanel->Visible());
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{ml - 100 - kPanelWidth, mt + 70}));
}

TEST_F(Magnetic, APanelThatIsGoneIsSkippedAndTheOtherStillFollows) {
  Put(*epaPanel, ml + mw, mt, DockedTag);
  bmpPanel.reset();
  ASSERT_EQ(window::Form2, nullptr);
  DragCaption(*main, {POINT{25, 35}});
  EXPECT_EQ(PlaceOf(*epaPanel), (Place{ml + 25 + mw, mt + 35}));
}

TEST_F(Magnetic, WithTheOptionOffPanelsMoveFreelyAndStayBehind) {
  main->MagneticPanels.SetChecked(false);
  EXPECT_EQ(bmpPanel->Tag(), 0) << "unchecking undocks";
  EXPECT_EQ(epaPanel->Tag(), 0);
  Put(*epaPanel, ml + mw + 100, mt, 0);
  Put(*bmpPanel, 200, 600, 0);
  DragCaption(*bmpPanel, {POINT{-181, 0}});
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{19, 600}));
  Put(*bmpPanel, ml - kPanelWidth - 15, mt + 60, 0);
  DragCaption(*bmpPanel, {POINT{10, -55}});
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{ml - kPanelWidth - 5, mt + 5}));
  EXPECT_EQ(bmpPanel->Tag(), 0);
  DragCaption(*main, {POINT{30, 30}});
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{ml - kPanelWidth - 5, mt + 5}));
  EXPECT_EQ(PlaceOf(*epaPanel), (Place{ml + mw + 100, mt}));
}

TEST_F(Magnetic, TickingDockWindowsSnapsNearPanelsAndOnlyEdgesFarOnes) {
  main->MagneticPanels.SetChecked(false);
  // Near the main window: 7 pixels off its left edge and 12 below its top.
  Put(*bmpPanel, ml - kPanelWidth - 7, mt + 12, 0);
  // Far from it, 15 pixels from the screen's top and 12 from its right.
  Put(*epaPanel, sw - kPanelWidth - 12, 15, 0);
  main->MagneticPanels.SetChecked(true);
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{ml - kPanelWidth, mt}));
  EXPECT_EQ(bmpPanel->Tag(), DockedTag);
  EXPECT_EQ(PlaceOf(*epaPanel), (Place{sw - kPanelWidth, 0}));
  EXPECT_EQ(epaPanel->Tag(), 0) << "a panel far from the main window is not docked";
  EXPECT_EQ(bmpPanel->wantLeft, ml - kPanelWidth);
  EXPECT_EQ(epaPanel->wantTop, 15) << "the edge placement leaves the wanted position where it was";
  // Near, but no edge within reach: it stays and stays undocked.
  main->MagneticPanels.SetChecked(false);
  Put(*bmpPanel, ml - kPanelWidth - 20, mt + 60, 0);
  main->MagneticPanels.SetChecked(true);
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{ml - kPanelWidth - 20, mt + 60}));
  EXPECT_EQ(bmpPanel->Tag(), 0);
}

TEST_F(Magnetic, APressOnThePictureStartsNoDrag) {
  Put(*bmpPanel, 200, 560, 0);
  HWND picture = bmpPanel->Image.Handle();
  SendMessageA(picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
  EXPECT_FALSE(window::drag.dragActive);
  SendMessageA(bmpPanel->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 90));
  SendMessageA(picture, WM_LBUTTONUP, 0, MAKELPARAM(80, 90));
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{200, 560}));
  // Nor does the right button on the caption bar.
  SendMessageA(bmpPanel->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, -8));
  SendMessageA(bmpPanel->Handle(), WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(60, 30));
  SendMessageA(bmpPanel->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(60, 30));
  EXPECT_EQ(PlaceOf(*bmpPanel), (Place{200, 560}));
}

TEST_F(Magnetic, TheMouseStaysCapturedAndALostCaptureEndsTheDrag) {
  Put(*bmpPanel, 200, 560, 0);
  mouse.Press(*bmpPanel, POINT{20, -8});
  EXPECT_EQ(GetCapture(), bmpPanel->Handle());
  EXPECT_TRUE(window::drag.dragActive);
  EXPECT_EQ(window::drag.dragOrigin.y, -8);
  mouse.MoveBy(30, 0);
  EXPECT_EQ(bmpPanel->Left(), 230);
  // Something else takes the mouse (a box coming up, Alt+Tab): the drag ends
  // without a release, and later moves do nothing.
  SetCapture(main->Handle());
  ReleaseCapture();
  EXPECT_FALSE(window::drag.dragActive);
  mouse.MoveBy(30, 0);
  EXPECT_EQ(bmpPanel->Left(), 230);
}

}  // namespace
}  // namespace vexillor::testing
