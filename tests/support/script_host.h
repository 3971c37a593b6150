// A codec host for tests and fuzzing: answers questions from a script, records
// every box shown and every side reset, and accepts an EPA rendering only when
// it is a bitmap a picture object could load.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "codec/codec.h"

namespace vexillor::testing {

struct ShownMessage {
  std::string text;
  MessageKind kind;
  unsigned buttons;
};

class ScriptHost : public CodecHost {
 public:
  // Answers given to boxes in order; a box beyond the script gets
  // `defaultAnswer`.
  std::deque<MessageResult> answers;
  MessageResult defaultAnswer = MessageResult::No;
  bool disableMessages = false;
  bool refuseRendering = false;  // act as if the platform refused every rendering

  std::vector<ShownMessage> shown;
  int bmpResets = 0;
  int epaResets = 0;
  int renderings = 0;
  int epa1Allowed = -1;  // -1 never set, else 0 or 1 from the last SetEpa1Allowed

  MessageResult ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override {
    shown.push_back({text, kind, buttons});
    if (answers.empty()) return defaultAnswer;
    MessageResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ResetBmpSide() override {
    ++bmpResets;
    workspace.codecFailed = true;
  }
  void ResetEpaSide() override {
    ++epaResets;
    workspace.codecFailed = true;
  }
  bool MessagesDisabled() const override { return disableMessages; }
  void SetEpa1Allowed(bool allowed) override { epa1Allowed = allowed ? 1 : 0; }
  bool ShowEpaRendering() override {
    ++renderings;
    if (refuseRendering) return false;
    return IsLoadableBitmap(workspace.epaStream.Data(), workspace.epaStream.Size());
  }
};

}  // namespace vexillor::testing
