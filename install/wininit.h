// Deleting the running program file at the next Windows start: the system
// cannot delete a program while it runs, but it works through the [rename]
// section of wininit.ini before anything starts, and "NUL=<path>" there
// deletes <path>.
#pragma once

#include <string>

namespace vexillor::install {

// Adds "NUL=<path>" to the [rename] section of wininit.ini in the Windows
// folder. Raises std::runtime_error when the file cannot be read or written.
void ScheduleDeleteAtRestart(const std::string& path);

// The same with the ini file at `iniPath`. The section (any letter case) is
// made at the end of the file when missing, and the file when it is missing;
// every line already there is kept as it is, other NUL entries too.
void ScheduleDeleteAtRestart(const std::string& path, const std::string& iniPath);

}  // namespace vexillor::install
