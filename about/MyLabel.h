// TMyLabel (module MyLabel): a label that turns red and underlined while the
// pointer is over it, like a link, and plain window-text coloured after.
#pragma once

#include "platform/controls.h"

namespace vexillor::about {

class TMyLabel : public platform::Label {
 public:
  TMyLabel(platform::Window& parent, const platform::Rect& bounds, const std::string& caption);

  void CMMouseEnter();
  void CMMouseLeave();
};

}  // namespace vexillor::about
