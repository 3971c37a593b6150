// The image control on a real window: what it shows, how it sizes itself,
// XOR drawing on its own copy, double clicks and emptying.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "codec/memory_stream.h"
#include "platform/form.h"
#include "platform/image_control.h"
#include "platform/picture.h"
#include "tests/windows/pump.h"

namespace vexillor::platform {
namespace {

using vexillor::testing::Pump;
using vexillor::testing::PumpUntil;
using Bytes = std::vector<std::uint8_t>;

// The position is the pixel value: MakeBitmap writes these in this order as the 4-bit colour
// table, and the tests look expected colours up by the same index, so 9 is red in both.
const COLORREF kStandard[16] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// Lowest byte first, as the bitmap format wants it: 118 is stored as 118, 0, 0, 0. The four bytes
// from `at` on must lie inside `b`.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bitmap file image with a 40-byte header, bottom-up rows, 1 bit (black and
// white) or 4 bits (the 16 standard colours); `index` gives each pixel.
Bytes MakeBitmap(int width, int height, int bits, const std::function<int(int, int)>& index) {
  const int entries = 1 << bits;
  // Rows are padded to whole groups of 4 bytes. A width of 37 at 4 bits is 148 bits; (148 + 31) /
  // 32 is 5, so a row takes 20 bytes.
  const std::uint32_t stride = static_cast<std::uint32_t>((width * bits + 31) / 32 * 4);
  // The file header of 14 bytes and the 40-byte header come first, then 4 bytes per colour: the
  // pixels start at 62 for 1 bit and at 118 for 4 bits.
  const std::uint32_t offset = 54 + 4 * entries;
  // The zero fill is needed: the pixels are merged in with OR, and the header fields, padding and
  // fourth colour bytes not written below must be 0.
  Bytes b(offset + stride * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, offset);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  // The plane count and, two bytes on, the bits per pixel are 16-bit fields; their values fit the
  // low byte and the high byte stays 0.
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bits);
  for (int i = 0; i < entries; ++i) {
    const COLORREF c = bits == 1 ? (i ? RGB(255, 255, 255) : RGB(0, 0, 0)) : kStandard[i];
    // The table stores blue, green, red, the reverse of the order in which RGB takes them.
    b[54 + 4 * i] = GetBValue(c);
    b[55 + 4 * i] = GetGValue(c);
    b[56 + 4 * i] = GetRValue(c);
  }
  for (int y = 0; y < height; ++y) {
    // The top row is stored last: with 21 rows, y = 0 lies 20 strides after the start of the
    // pixels and y = 20 right at it.
    std::uint8_t* row = b.data() + offset + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const int bit = x * bits;
      // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0; at
      // 1 bit, x = 3 shifts by 4. An index of 1 << bits or more would spill into a neighbouring
      // pixel.
      row[bit / 8] |= static_cast<std::uint8_t>(index(x, y) << (8 - bits - bit % 8));
    }
  }
  return b;
}

// Neighbours to the side differ by 7 and those below by 3, modulo 16, so a picture shifted by one
// pixel or turned upside down does not match. For example, (1, 1) gives 10.
int Pattern(int x, int y) { return (x * 7 + y * 3) % 16; }

// EXPECT_TRUE rather than ASSERT_TRUE, since a fatal assertion can be used only in functions
// returning void. After a failed load the test goes on with whatever the picture then holds.
Picture PictureOf(const Bytes& bytes) {
  Picture picture;
  EXPECT_TRUE(picture.LoadFromBytes(bytes.data(), bytes.size()));
  return picture;
}

Bytes Saved(const Picture& picture) {
  MemoryStream stream;
  picture.SaveToStream(stream);
  return stream.Bytes();
}

// The same as XOR with a white pen: it flips the 24 colour bits, and doing it twice gives the
// first colour back.
COLORREF Inverse(COLORREF c) { return c ^ 0xFFFFFF; }

// A panel-like form with one image control at 4, 4.
class ImageForm : public Form {
 public:
  // The control is built once the form base is complete, so it can take the form as its parent.
  // Showing and pumping here lets a test read the screen as soon as it has its form.
  ImageForm() : Form(FormOptions()), image(*this, Rect{4, 4, 136, 126}) {
    SetBounds(40, 40, Width(), Height());
    Show();
    Pump();
  }
  ImageControl image;

  static Options FormOptions() {
    Options options;
    options.className = "TImageControlTest";
    options.caption = "Image control test";
    options.border = BorderStyle::Dialog;
    options.clientWidth = 320;
    options.clientHeight = 240;
    // Screen reads pixels back from the window itself, so other windows must not cover it.
    options.alwaysOnTop = true;
    return options;
  }

  // What the screen shows at (x, y) of the image control, once painted.
  COLORREF Screen(int x, int y) {
    // Carries out a pending repaint now; otherwise the pixel read could predate the last change to
    // the control.
    UpdateWindow(image.Handle());
    HDC dc = GetDC(image.Handle());
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(image.Handle(), dc);
    return c;
  }
};

TEST(ImageControl, ShowsThePictureAtItsSizeAndTheBackgroundElsewhere) {
  ImageForm form;
  form.image.SetBackgroundColor(kClFuchsia);
  const Picture colours = PictureOf(MakeBitmap(37, 21, 4, Pattern));
  form.image.SetPicture(colours);
  ASSERT_TRUE(form.image.HasPicture());
  // The control was created 136 by 126, so this size can come only from the picture.
  EXPECT_EQ(form.image.Width(), 37) << "auto-size takes the picture's width";
  EXPECT_EQ(form.image.Height(), 21);
  EXPECT_EQ(form.image.Left(), 4);
  EXPECT_EQ(form.image.Top(), 4);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) {
      // Pixel asks the control for its image and Screen asks the window, so a fault in painting
      // shows apart from one in the stored picture.
      ASSERT_EQ(form.image.Pixel(x, y), kStandard[Pattern(x, y)]) << x << "," << y;
      ASSERT_EQ(form.Screen(x, y), kStandard[Pattern(x, y)]) << x << "," << y;
    }

  // Without auto-size the control keeps the size it was given.
  form.image.SetAutoSize(false);
  // Larger than the 12 by 9 picture that follows, which leaves a strip to the right and one below
  // for the background. That picture is black and white, so fuchsia there can only be background.
  form.image.SetHeight(40);
  form.image.SetWidth(30);
  auto checker = [](int x, int y) { return (x + y) % 2; };
  form.image.SetPicture(PictureOf(MakeBitmap(12, 9, 1, checker)));
  EXPECT_EQ(form.image.Width(), 30);
  EXPECT_EQ(form.image.Height(), 40);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(form.Screen(x, y), checker(x, y) ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
  // The first column right of the picture, the control's right edge in the picture's last row, the
  // first row below the picture, and the control's last pixel.
  const POINT outside[] = {{12, 0}, {29, 8}, {0, 9}, {29, 39}};
  for (const POINT& p : outside) {
    EXPECT_EQ(form.Screen(p.x, p.y), RGB(255, 0, 255)) << p.x << "," << p.y;
    EXPECT_EQ(form.image.Pixel(p.x, p.y), CLR_INVALID);
  }
}

TEST(ImageControl, XorLinesInvertOnceRestoreTwiceAndSkipTheirEndPoint) {
  ImageForm form;
  const Bytes file = MakeBitmap(136, 84, 4, Pattern);
  const Picture source = PictureOf(file);
  form.image.SetPicture(source);
  auto original = [](int x, int y) { return kStandard[Pattern(x, y)]; };

  form.image.SetPenColor(kClWhite);
  form.image.SetPenMode(R2_XORPEN);
  // LineTo stops one short of its end point, so 136 is needed to reach the last column, 135, and
  // the vertical line covers rows 0 to 39.
  auto drawGrid = [&] {
    form.image.MoveTo(0, 14);
    form.image.LineTo(136, 14);
    form.image.MoveTo(8, 0);
    form.image.LineTo(8, 40);
  };
  drawGrid();
  for (int y = 0; y < 84; ++y)
    for (int x = 0; x < 136; ++x) {
      // Comparing with != acts as an exclusive or: at (8, 14) both sides are true, so the pixel is
      // expected unchanged.
      const bool onLine = (y == 14) != (x == 8 && y < 40);  // the crossing is XORed twice
      const COLORREF expected = onLine ? Inverse(original(x, y)) : original(x, y);
      ASSERT_EQ(form.image.Pixel(x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(form.Screen(135, 14), Inverse(original(135, 14))) << "the window shows the drawing";
  EXPECT_EQ(form.Screen(8, 14), original(8, 14));
  EXPECT_EQ(form.Screen(8, 40), original(8, 40)) << "end point left out";
  EXPECT_EQ(Saved(source), file) << "the given picture is not drawn on";
  EXPECT_EQ(Saved(form.image.HeldPicture()), file) << "nor the control's own copy of it";
  // (20, 14) lies on the horizontal line, so drawing that had reached the given picture would show
  // here.
  EXPECT_EQ(source.CreateDib().Pixel(20, 14), original(20, 14));

  // The same lines once more must undo the first drawing in every pixel, the crossing included.
  drawGrid();
  for (int y = 0; y < 84; ++y)
    for (int x = 0; x < 136; ++x) ASSERT_EQ(form.image.Pixel(x, y), original(x, y)) << x << "," << y;
  EXPECT_EQ(form.Screen(100, 14), original(100, 14));

  // The pen mode matters: a copy pen paints its colour.
  form.image.SetPenMode(R2_COPYPEN);
  form.image.SetPenColor(kClRed);
  form.image.MoveTo(2, 70);
  // Paints columns 2 to 5; column 6 is the end point and keeps its colour.
  form.image.LineTo(6, 70);
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(form.image.Pixel(x, 70), x >= 2 && x < 6 ? RGB(255, 0, 0) : original(x, 70)) << x;

  // A new picture arrives without the drawing.
  form.image.SetPicture(source);
  EXPECT_EQ(form.image.Pixel(3, 70), original(3, 70));
}

TEST(ImageControl, DoubleClickRunsTheHandler) {
  ImageForm form;
  // Windows sends WM_LBUTTONDBLCLK just to windows whose class has this style; without it a second
  // click arrives as another plain button press.
  EXPECT_TRUE(GetClassLongPtrA(form.image.Handle(), GCL_STYLE) & CS_DBLCLKS)
      << "a second click in time becomes a double click";
  int doubleClicks = 0;
  form.image.OnDoubleClick = [&] { ++doubleClicks; };
  PostMessageA(form.image.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageA(form.image.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Pump();
  EXPECT_EQ(doubleClicks, 0) << "a single click is no double click";
  // Posted directly, because the system forms double clicks from real input and not from posted
  // button messages.
  PostMessageA(form.image.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(PumpUntil([&] { return doubleClicks == 1; }));
}

TEST(ImageControl, KeepsItsOwnCopyAndClearPictureEmptiesIt) {
  ImageForm form;
  form.image.SetBackgroundColor(kClTeal);
  Picture picture = PictureOf(MakeBitmap(20, 10, 4, Pattern));
  form.image.SetPicture(picture);
  // Index 9 is red everywhere, while the first picture has index 10 at (1, 1), so the screen check
  // below tells the two apart.
  const Bytes red = MakeBitmap(30, 5, 4, [](int, int) { return 9; });
  ASSERT_TRUE(picture.LoadFromBytes(red.data(), red.size()));
  EXPECT_EQ(form.image.HeldPicture().Width(), 20) << "changing the given picture later does not reach the control";
  EXPECT_EQ(form.Screen(1, 1), kStandard[Pattern(1, 1)]);

  form.image.ClearPicture();
  EXPECT_FALSE(form.image.HasPicture());
  EXPECT_TRUE(form.image.HeldPicture().Empty());
  EXPECT_EQ(form.image.Pixel(1, 1), CLR_INVALID);
  EXPECT_EQ(form.image.Width(), 20) << "emptying keeps the size";
  // Teal is the background colour set at the start: the emptied control must repaint, not keep the
  // old image on screen.
  EXPECT_EQ(form.Screen(1, 1), RGB(0, 128, 128));
  form.image.SetPenMode(R2_XORPEN);
  form.image.LineTo(10, 10);  // nothing to draw on
  EXPECT_FALSE(form.image.HasPicture());

  // Giving an empty picture must act like clearing: nothing is held, and auto-size does not shrink
  // the control to zero.
  form.image.SetPicture(Picture());
  EXPECT_FALSE(form.image.HasPicture());
  EXPECT_EQ(form.image.Width(), 20);
}

}  // namespace
}  // namespace vexillor::platform
