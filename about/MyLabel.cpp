/*
 * Changes how the label looks under the pointer: the constructor ties the base label's enter and
 * leave events to two handlers, each altering a copy of the current font and setting it back.
 */
#include "about/MyLabel.h"

namespace vexillor::about {

TMyLabel::TMyLabel(platform::Window& parent, const platform::Rect& bounds, const std::string& caption)
    : Label(parent, bounds, caption) {
  OnMouseEnter = [this] { CMMouseEnter(); };
  OnMouseLeave = [this] { CMMouseLeave(); };
}

void TMyLabel::CMMouseEnter() {
  platform::FontSpec font = Font();
  font.color = platform::kClRed;
  font.bold = font.italic = false;
  font.underline = true;
  SetFont(font);
}

void TMyLabel::CMMouseLeave() {
  platform::FontSpec font = Font();
  font.color = platform::kClWindowText;
  font.bold = font.italic = font.underline = false;
  SetFont(font);
}

}  // namespace vexillor::about
