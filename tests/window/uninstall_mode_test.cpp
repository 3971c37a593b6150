// Uninstall mode (the program started with UNINSTALL): it copies itself into
// the temporary folder and starts that copy with DELETE. The start is stood
// in for; a start that fails is said in the program's error box, the copy is
// deleted again, and the program stays installed as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/registration.h"
#include "lifecycle/startup.h"
#include "platform/application.h"

namespace vexillor::testing {
namespace {

std::string TempFolder() {
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, temp);
  return temp;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class UninstallMode : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryA(MAX_PATH, startFolder);
    platform::Application::Instance().SetExceptionScript([this](const std::string& text) { errors.push_back(text); });
  }
  void TearDown() override {
    lifecycle::SetCopyStarter(nullptr);
    platform::Application::Instance().SetExceptionScript(nullptr);
    SetCurrentDirectoryA(startFolder);
    DeleteFileA((TempFolder() + "$$temp$$.exe").c_str());
  }

  char startFolder[MAX_PATH] = {};
  std::vector<std::string> errors;
};

TEST_F(UninstallMode, StartsItsCopyWithDeleteInTheTemporaryFolder) {
  std::vector<std::string> started;
  lifecycle::SetCopyStarter([&](const std::string& copy, const std::string& folder, std::string&) {
    started = {copy, folder};
    return true;
  });
  EXPECT_EQ(lifecycle::RunVexillor({"uninstall"}), 0);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], TempFolder() + "$$temp$$.exe");
  EXPECT_EQ(started[1], TempFolder());
  EXPECT_TRUE(Exists(started[0])) << "the copy stays for the removal to run from";
  EXPECT_TRUE(errors.empty());
}

TEST_F(UninstallMode, ACopyThatDoesNotStartIsSaidAndEverythingStays) {
  const std::string program = install::ProgramPath();
  std::string copy;
  lifecycle::SetCopyStarter([&](const std::string& path, const std::string&, std::string& why) {
    copy = path;
    EXPECT_TRUE(Exists(path)) << "the copy is made before it is started";
    why = "error 5: Access is denied.";
    return false;
  });
  EXPECT_EQ(lifecycle::RunVexillor({"UNINSTALL"}), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "The uninstaller could not start: error 5: Access is denied.\r\nNothing was removed: Vexillor is installed as "
            "it was.");
  EXPECT_FALSE(copy.empty());
  EXPECT_FALSE(Exists(copy)) << "the copy that did not start is deleted again";
  EXPECT_TRUE(Exists(program));
}

}  // namespace
}  // namespace vexillor::testing
