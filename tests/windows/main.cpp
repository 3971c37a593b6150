// Runs the Windows tests with one main form alive for the whole run, as in
// the program, so forms made by tests are secondary ones.
#include <gtest/gtest.h>

#include "platform/form.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vexillor::platform::Form::Options options;
  options.className = "TTestMainForm";
  options.caption = "Test main form";
  vexillor::platform::Form mainForm(options);
  return RUN_ALL_TESTS();
}
