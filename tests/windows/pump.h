// Helpers for tests on real windows: let queued messages run, and wait for a
// condition while they do.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/application.h"

namespace vexillor::testing {

// Handles every message that is waiting, through the application's loop.
inline void Pump() { platform::Application::Instance().ProcessMessages(); }

// Pumps until `done` holds or `ms` milliseconds passed; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (static_cast<int>(GetTickCount() - start) > ms) return false;
    Pump();
    Sleep(5);
  }
  return true;
}

}  // namespace vexillor::testing
