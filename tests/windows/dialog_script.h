// Stand-ins for the user in tests: a queue of the message boxes a test
// expects, each with the answer to give, and a queue of file dialog answers.
// Everything shown is recorded; a box nobody expected fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace vexillor {

// Answers read as words in test failures.
inline void PrintTo(MessageResult result, std::ostream* out) {
  static const char* const kNames[] = {"Yes", "No", "Ok", "Cancel"};
  *out << kNames[static_cast<int>(result)];
}

}  // namespace vexillor

namespace vexillor::testing {

inline const char* KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return "warning";
    case MessageKind::Error:
      return "error";
    case MessageKind::Information:
      return "information";
    case MessageKind::Confirmation:
      return "confirmation";
    case MessageKind::Plain:
      return "plain";
  }
  return "?";
}

// Installed for its lifetime in place of the real message box.
class MessageBoxScript {
 public:
  struct Box {
    std::string text;
    MessageKind kind;
    unsigned buttons;
    MessageResult answer;  // the answer given
  };

  MessageBoxScript() {
    platform::SetMessageDialogScript(
        [this](const std::string& text, MessageKind kind, unsigned buttons) { return Answer(text, kind, buttons); });
  }
  ~MessageBoxScript() {
    platform::SetMessageDialogScript(nullptr);
    ExpectAllUsed();
  }
  MessageBoxScript(const MessageBoxScript&) = delete;
  MessageBoxScript& operator=(const MessageBoxScript&) = delete;

  // Adds the next box expected and the button the user presses in it.
  MessageBoxScript& Expect(const std::string& text, MessageKind kind, unsigned buttons, MessageResult answer) {
    steps_.push_back(Box{text, kind, buttons, answer});
    return *this;
  }

  // Fails the test for every expected box that was not shown (once each).
  void ExpectAllUsed() {
    for (const Box& step : steps_) {
      ADD_FAILURE() << "expected " << KindName(step.kind) << " box was not shown: \"" << step.text << "\"";
    }
    steps_.clear();
  }

  // Every box shown so far, in order, with the answer it got.
  const std::vector<Box>& Shown() const { return shown_; }

 private:
  MessageResult Answer(const std::string& text, MessageKind kind, unsigned buttons) {
    if (steps_.empty()) {
      // Closing the box is the answer that commits to nothing.
      ADD_FAILURE() << "unexpected " << KindName(kind) << " box: \"" << text << "\"";
      shown_.push_back(Box{text, kind, buttons, MessageResult::Cancel});
      return MessageResult::Cancel;
    }
    Box step = steps_.front();
    steps_.pop_front();
    if (step.text != text || step.kind != kind || step.buttons != buttons) {
      ADD_FAILURE() << "box shown: " << KindName(kind) << " buttons " << buttons << " \"" << text << "\"\n"
                    << "box expected: " << KindName(step.kind) << " buttons " << step.buttons << " \"" << step.text
                    << "\"";
    }
    shown_.push_back(Box{text, kind, buttons, step.answer});
    return step.answer;
  }

  std::deque<Box> steps_;
  std::vector<Box> shown_;
};

// Installed for its lifetime in place of the real file dialogs.
class FileDialogAnswers {
 public:
  struct Shown {
    bool save;
    platform::FileDialogOptions options;  // as the dialog was given them
  };

  FileDialogAnswers() {
    platform::SetFileDialogScript(
        [this](bool save, const platform::FileDialogOptions& options) { return Answer(save, options); });
  }
  ~FileDialogAnswers() {
    platform::SetFileDialogScript(nullptr);
    ExpectAllUsed();
  }
  FileDialogAnswers(const FileDialogAnswers&) = delete;
  FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

  // Adds the next dialog expected (open or save) and the path chosen in it;
  // nullopt cancels it.
  FileDialogAnswers& Expect(bool save, std::optional<std::string> answer) {
    steps_.push_back(Step{save, std::move(answer)});
    return *this;
  }

  // Fails the test for every expected dialog that was not shown (once each).
  void ExpectAllUsed() {
    for (const Step& step : steps_) {
      ADD_FAILURE() << "expected " << (step.save ? "save" : "open") << " dialog was not shown";
    }
    steps_.clear();
  }

  const std::vector<Shown>& Dialogs() const { return shown_; }

 private:
  struct Step {
    bool save;
    std::optional<std::string> answer;
  };

  std::optional<std::string> Answer(bool save, const platform::FileDialogOptions& options) {
    shown_.push_back(Shown{save, options});
    if (steps_.empty()) {
      ADD_FAILURE() << "unexpected " << (save ? "save" : "open") << " dialog, file name \"" << options.fileName << "\"";
      return std::nullopt;
    }
    Step step = steps_.front();
    steps_.pop_front();
    if (step.save != save) {
      ADD_FAILURE() << (save ? "save" : "open") << " dialog shown where " << (step.save ? "save" : "open")
                    << " was expected";
    }
    return step.answer;
  }

  std::deque<Step> steps_;
  std::vector<Shown> shown_;
};

}  // namespace vexillor::testing
