// A fresh program for each test: empty settings in the registry, an empty
// workspace, the main window with its two panels, boxes and file dialogs
// answered by scripts, errors of handlers collected instead of shown, and a
// temporary folder for files.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "platform/application.h"
#include "tests/support/fixtures.h"
#include "tests/windows/dialog_script.h"
#include "tests/windows/pump.h"
#include "window/convert.h"
#include "window/panels.h"

namespace vexillor::testing {

using Bytes = std::vector<std::uint8_t>;

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vexillor");
    ResetWorkspace();
    window::SetSelfCheckScript([] { return window::SelfCheckResult::NotChecked; });
    platform::Application::Instance().SetExceptionScript([this](const std::string& text) { errors.push_back(text); });
    platform::Application::Instance().SetShowHint(true);
    std::random_device device;
    dir = std::filesystem::temp_directory_path() / ("vexillor-window-" + std::to_string(device()));
    std::filesystem::create_directories(dir);
  }

  void TearDown() override {
    bmpPanel.reset();
    epaPanel.reset();
    main.reset();
    platform::Application::Instance().Resume();
    platform::Application::Instance().SetProgramCursor(platform::kCursorDefault);
    platform::Application::Instance().SetExceptionScript(nullptr);
    window::SetSelfCheckScript(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // Creates the windows in the program's order and shows the main window
  // (its first activation opens a file given as an argument).
  void Start(const std::vector<std::string>& arguments = {}) {
    main = std::make_unique<window::TVexillorForm>(arguments);
    epaPanel = std::make_unique<window::TForm3>();
    bmpPanel = std::make_unique<window::TForm2>();
    main->Show();
    main->Activate();
    Pump();
  }

  static void ResetWorkspace() {
    InitBmpHeader();
    ClearPixelGrid();
    ClearEpa1();
    ClearEpa2();
    workspace.bmpStream.Clear();
    workspace.epaStream.Clear();
    workspace.epaUnsaved = workspace.bmpUnsaved = workspace.codecFailed = false;
    workspace.epaVersion.clear();
    workspace.pendingFile.clear();
    workspace.hasPendingFile = false;
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  std::string WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  Bytes ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir;
  std::vector<std::string> errors;  // texts of the general error box
  std::unique_ptr<window::TVexillorForm> main;
  std::unique_ptr<window::TForm3> epaPanel;
  std::unique_ptr<window::TForm2> bmpPanel;
};

// Outside the scripts a test sets up, a box or file dialog fails the test at
// once instead of waiting for a user who is not there.
inline void RefuseDialogs() {
  platform::SetMessageDialogScript([](const std::string& text, MessageKind, unsigned) {
    ADD_FAILURE() << "unexpected box: \"" << text << "\"";
    return MessageResult::Cancel;
  });
  platform::SetFileDialogScript([](bool save, const platform::FileDialogOptions&) -> std::optional<std::string> {
    ADD_FAILURE() << "unexpected " << (save ? "save" : "open") << " dialog";
    return std::nullopt;
  });
}
struct RefuseAfter {
  ~RefuseAfter() { RefuseDialogs(); }
};
// The scripted user, who leaves the refusing stand-in behind when done.
struct ScriptedBoxes : private RefuseAfter, public MessageBoxScript {};
struct ScriptedDialogs : private RefuseAfter, public FileDialogAnswers {};

// AppFixture where every box or file dialog a test did not script fails it.
class RefusingAppFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    RefuseDialogs();
  }
  void TearDown() override {
    platform::SetMessageDialogScript(nullptr);
    platform::SetFileDialogScript(nullptr);
    AppFixture::TearDown();
  }
};

}  // namespace vexillor::testing
