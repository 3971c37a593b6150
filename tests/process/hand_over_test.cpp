// Starting the program with a file, and starting it again while it runs: the
// second start hands its file to the first instance, which opens it and comes
// to the front, and then ends. Every case runs real processes.
#include "tests/process/process_fixture.h"

namespace vexillor::process_testing {
namespace {

struct OpenAtStartCase {
  const char* label;
  const char* name;
  Bytes (*content)();
  const char* group;       // the side that shows the file
  const char* otherGroup;  // the side that stays empty
};

void PrintTo(const OpenAtStartCase& c, std::ostream* out) { *out << c.label; }

class OpenAtStart : public ProcessTest, public ::testing::WithParamInterface<OpenAtStartCase> {};

TEST_P(OpenAtStart, FileNamedOnTheCommandLineIsOpenedOnItsSide) {
  const OpenAtStartCase& c = GetParam();
  VexillorProcess& program = Start(WriteFile(c.name, c.content()));

  HWND main = WaitForLoaded(program, c.group, std::string("Loaded :") + c.name);
  ASSERT_NE(main, nullptr) << "the file was not opened; the label in" << c.group << "reads \""
                           << LoadedLabel(program.MainWindow(), c.group).value_or("(no window or label)") << "\"";
  EXPECT_EQ(LoadedLabel(main, c.otherGroup), "Loaded :");
  EXPECT_EQ(WindowText(main), "Vexillor (ver.1.50)");
  EXPECT_TRUE(program.Running());
}

INSTANTIATE_TEST_SUITE_P(Files, OpenAtStart,
                         ::testing::Values(OpenAtStartCase{"Epa2", "logo.epa", Epa2File, kEpaGroup, kBmpGroup},
                                           OpenAtStartCase{"Epa1", "award.bit", Epa1File, kEpaGroup, kBmpGroup},
                                           OpenAtStartCase{"Bitmap", "x.bmp", BitmapFile, kBmpGroup, kEpaGroup}),
                         [](const auto& info) { return std::string(info.param.label); });

// How the first instance is left before the second start.
enum class Before { InFront, BehindAnotherWindow, MinimizedBySystem, MinimizedFromItsCaption };

struct HandOverCase {
  const char* label;
  Before before;
  const char* secondName;  // "" stands for a name that makes the path exactly 260 bytes
  Bytes (*content)();
  const char* group;
};

std::string NameForPathOf260(const std::string& folder) {
  const std::size_t length = 260 - (folder.size() + 1);
  return std::string(length - 4, 'n') + ".epa";
}

void PrintTo(const HandOverCase& c, std::ostream* out) { *out << c.label; }

class HandOver : public ProcessTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOver, SecondStartOpensItsFileInTheFirstInstanceAndEnds) {
  const HandOverCase& c = GetParam();
  VexillorProcess& first = Start(WriteFile("first.epa", Epa2File()));
  HWND main = WaitForLoaded(first, kEpaGroup, "Loaded :first.epa");
  ASSERT_NE(main, nullptr) << "the first instance did not open its file";
  HWND epaPanel = first.Panel("EPA panel");
  ASSERT_NE(epaPanel, nullptr);
  ASSERT_TRUE(IsWindowVisible(epaPanel));

  std::optional<ForegroundStandIn> other;
  switch (c.before) {
    case Before::InFront:
      ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }));
      break;
    case Before::BehindAnotherWindow:
      other.emplace();
      other->BringToFront();
      ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == other->Handle(); }));
      break;
    case Before::MinimizedBySystem:
      ShowWindow(main, SW_MINIMIZE);
      ASSERT_TRUE(WaitUntil([&] { return IsIconic(main) != FALSE; }));
      break;
    case Before::MinimizedFromItsCaption:
      // The program minimizes all its windows, panels included.
      PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      ASSERT_TRUE(WaitUntil([&] { return IsIconic(main) && !IsWindowVisible(epaPanel); }));
      break;
  }

  const std::string secondName = *c.secondName ? c.secondName : NameForPathOf260(Folder());
  const std::string secondPath = WriteFile(secondName, c.content());
  if (!*c.secondName) {
    ASSERT_EQ(secondPath.size(), 260u);
  }

  VexillorProcess& second = Start(secondPath);
  EXPECT_EQ(WaitForExit(second), 0u) << "the second start did not end with exit code 0";
  EXPECT_EQ(second.MainWindow(), nullptr);

  // The running instance handled the message before the send returned, so
  // the file is open by the time the second start has ended.
  EXPECT_EQ(LoadedLabel(main, c.group), "Loaded :" + secondName);
  if (std::string(c.group) == kBmpGroup) {
    EXPECT_EQ(LoadedLabel(main, kEpaGroup), "Loaded :first.epa");
  }
  EXPECT_TRUE(first.Running());
  EXPECT_FALSE(IsIconic(main));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(IsWindowVisible(epaPanel)) << "the EPA panel did not come back";
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }))
      << "the first instance is not in front; in front: \"" << WindowText(GetForegroundWindow()) << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    States, HandOver,
    ::testing::Values(HandOverCase{"EpaWhileInFront", Before::InFront, "second.epa", Epa2File, kEpaGroup},
                      HandOverCase{"BmpWhileBehind", Before::BehindAnotherWindow, "second.BMP", BitmapFile, kBmpGroup},
                      HandOverCase{"EpaWhileMinimizedBySystem", Before::MinimizedBySystem, "second.lay", Epa1File,
                                   kEpaGroup},
                      HandOverCase{"BmpWhileMinimizedFromCaption", Before::MinimizedFromItsCaption, "second.bmp",
                                   BitmapFile, kBmpGroup},
                      HandOverCase{"PathOfExactly260Bytes", Before::BehindAnotherWindow, "", Epa2File, kEpaGroup}),
    [](const auto& info) { return std::string(info.param.label); });

// A second start that hands over no file: none given, or one too long for the
// 260-byte hand-over (whose first 260 bytes name a real bitmap, so a cut-off
// text would open that bitmap). The first instance opens nothing and still
// comes to the front.
struct EmptyHandOverCase {
  const char* label;
  bool withArgument;
};

void PrintTo(const EmptyHandOverCase& c, std::ostream* out) { *out << c.label; }

class EmptyHandOver : public ProcessTest, public ::testing::WithParamInterface<EmptyHandOverCase> {};

TEST_P(EmptyHandOver, OpensNothingAndBringsTheFirstInstanceToTheFront) {
  const EmptyHandOverCase& c = GetParam();
  VexillorProcess& first = Start(WriteFile("first.epa", Epa2File()));
  HWND main = WaitForLoaded(first, kEpaGroup, "Loaded :first.epa");
  ASSERT_NE(main, nullptr) << "the first instance did not open its file";

  std::optional<std::string> argument;
  if (c.withArgument) {
    const std::string cutOff = WriteFile(std::string(260 - (Folder().size() + 1) - 4, 'b') + ".bmp", BitmapFile());
    ASSERT_EQ(cutOff.size(), 260u);
    argument = cutOff + "x";
  }

  ForegroundStandIn other;
  other.BringToFront();
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == other.Handle(); }));

  VexillorProcess& second = Start(argument);
  EXPECT_EQ(WaitForExit(second), 0u) << "the second start did not end with exit code 0";
  EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }))
      << "the first instance is not in front; in front: \"" << WindowText(GetForegroundWindow()) << "\"";
  EXPECT_EQ(LoadedLabel(main, kEpaGroup), "Loaded :first.epa");
  EXPECT_EQ(LoadedLabel(main, kBmpGroup), "Loaded :");
  EXPECT_TRUE(first.Running());
}

INSTANTIATE_TEST_SUITE_P(Arguments, EmptyHandOver,
                         ::testing::Values(EmptyHandOverCase{"NoArgument", false},
                                           EmptyHandOverCase{"ArgumentOver260Bytes", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProcessTest, AfterTheFirstInstanceClosesTheNextStartIsANormalInstance) {
  VexillorProcess& first = Start(WriteFile("first.epa", Epa2File()));
  HWND firstMain = WaitForLoaded(first, kEpaGroup, "Loaded :first.epa");
  ASSERT_NE(firstMain, nullptr) << "the first instance did not open its file";

  PostMessageA(firstMain, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForExit(first), 0u) << "the first instance did not end with exit code 0 after WM_CLOSE";

  VexillorProcess& next = Start(WriteFile("next.bmp", BitmapFile()));
  HWND nextMain = WaitForLoaded(next, kBmpGroup, "Loaded :next.bmp");
  ASSERT_NE(nextMain, nullptr) << "the next start did not show its own window with its file";
  EXPECT_EQ(LoadedLabel(nextMain, kEpaGroup), "Loaded :");
  EXPECT_TRUE(next.Running());
  // A normal instance takes the hand-overs of later starts in its turn.
  VexillorProcess& third = Start(WriteFile("third.epa", Epa2File()));
  EXPECT_EQ(WaitForExit(third), 0u);
  EXPECT_EQ(LoadedLabel(nextMain, kEpaGroup), "Loaded :third.epa");

  PostMessageA(nextMain, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(next), 0u);
}

}  // namespace
}  // namespace vexillor::process_testing
