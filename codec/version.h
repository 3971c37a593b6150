#pragma once

namespace vexillor {

// The version shown in titles, registry values, shortcut names and the About box.
inline constexpr char ProgramVersion[] = "1.50";

}  // namespace vexillor
