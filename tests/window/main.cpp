// The converter window's tests: every test makes its own main window and
// panels (see app_fixture.h), as the program makes them at start.
#include <gtest/gtest.h>

#include "codec/version.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vexillor::platform::Application::Instance().SetTitle(std::string("Vexillor (ver.") + vexillor::ProgramVersion + ")");
  vexillor::platform::Application::Instance().SetHintHidePause(3500);
  return RUN_ALL_TESTS();
}
