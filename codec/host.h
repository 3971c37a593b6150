// What the codec needs from whoever runs it: the main window in the program,
// the console in vexillor-cli, a script in the tests. The codec asks, reports
// and resets a side only through this interface.
#pragma once

#include <string>

namespace vexillor {

enum class MessageKind { Warning, Error, Information, Confirmation, Plain };

// Button sets are combinations of these bits.
enum MessageButton : unsigned {
  kButtonYes = 1u << 0,
  kButtonNo = 1u << 1,
  kButtonOk = 1u << 2,
  kButtonCancel = 1u << 3,
};

enum class MessageResult { Yes, No, Ok, Cancel };

class CodecHost {
 public:
  virtual ~CodecHost() = default;

  // Shows a modal box of the kind with the buttons and returns the one pressed.
  virtual MessageResult ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) = 0;

  // Empties the BMP side; the codec sets codecFailed itself as well.
  virtual void ResetBmpSide() = 0;

  // Empties the EPA side; the codec sets codecFailed itself as well.
  virtual void ResetEpaSide() = 0;

  // The "Disable dialogs" option: the non-standard-size questions are skipped.
  virtual bool MessagesDisabled() const = 0;

  // Allows or forbids EPA 1.0 as the target of BMP->EPA; forbidding it also
  // selects EPA 2.0.
  virtual void SetEpa1Allowed(bool allowed) = 0;

  // Loads the rendering now in epaStream into the EPA panel, fits the panel and
  // sets the EPA width and height labels. Returns false when the picture is
  // refused as invalid; the panel then keeps its previous picture.
  virtual bool ShowEpaRendering() = 0;

  // Restores the normal cursor before a refusal message is shown.
  virtual void ArrowCursor() {}
};

}  // namespace vexillor
