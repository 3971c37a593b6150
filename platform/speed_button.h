// A speed button: a painted push button with a picture (glyph) and a caption.
// It takes no keyboard focus, so pressing it leaves the focus where it was;
// the letter marked with '&' in its caption presses it with Alt. It can be
// flat (a frame only while the mouse is over it) or raised.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/control.h"

namespace vexillor::platform {

class SpeedButton : public Control {
 public:
  // Where the glyph stands beside the caption.
  enum class GlyphLayout { Left, Top };

  SpeedButton(Window& parent, const Rect& bounds, const std::string& caption);

  // Sets the picture; the button keeps its own copy (null removes it). The
  // colour of the bottom-left pixel is drawn transparent.
  void SetGlyph(HBITMAP bitmap);
  // The button's copy of its picture (null when it has none); stays owned by
  // the button, so another button can take it with SetGlyph.
  HBITMAP Glyph() const { return glyph_.Get(); }

  // The picture holds this many images side by side: normal, disabled,
  // pressed (1 to 3); the ones missing are derived from the first.
  void SetNumGlyphs(int count);
  int NumGlyphs() const { return numGlyphs_; }

  // Pixels between the glyph and the caption.
  void SetSpacing(int pixels);
  int Spacing() const { return spacing_; }

  void SetLayout(GlyphLayout layout);
  // Whether a caption too wide for the room breaks into lines (off: one line).
  void SetWordWrap(bool wrap);
  bool WordWrap() const { return wordWrap_; }
  GlyphLayout Layout() const { return layout_; }

  // Flat: no frame until the mouse is over the button. Raised: always a 3D frame.
  void SetFlat(bool flat);
  bool Flat() const { return flat_; }

  // The mouse is over the button.
  bool Hot() const { return hot_; }
  // The button is drawn pressed (the left button is held down on it).
  bool Down() const { return down_; }

  // Presses the button from code: runs OnClick when it is enabled.
  void Click();

  // Alt+letter: clicks the button when `letter` is its caption's accelerator.
  bool PressAccelerator(char letter) override;

  // What a click does.
  std::function<void()> OnClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Owns one bitmap handle.
  class OwnedBitmap {
   public:
    OwnedBitmap() = default;
    explicit OwnedBitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
    ~OwnedBitmap() { Reset(); }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(OwnedBitmap&& other) noexcept;
    HBITMAP Get() const { return bitmap_; }
    void Reset();

   private:
    HBITMAP bitmap_ = nullptr;
  };

  void Paint(HDC target);
  void MouseDown();
  void MouseMove(POINT client);
  void MouseUp(POINT client);
  void MouseLeft();
  void CancelPress();
  HFONT TextFont() const;

  OwnedBitmap glyph_;
  std::vector<std::uint32_t> pixels_;  // the glyph as 0x00RRGGBB, top row first
  int glyphWidth_ = 0;
  int glyphHeight_ = 0;
  int numGlyphs_ = 1;
  int spacing_ = 4;
  GlyphLayout layout_ = GlyphLayout::Left;
  bool wordWrap_ = false;
  bool flat_ = false;
  bool hot_ = false;
  bool tracking_ = false;  // the left button went down on the button
  bool down_ = false;
  HFONT givenFont_ = nullptr;  // font handed over by WM_SETFONT, not owned
};

}  // namespace vexillor::platform
