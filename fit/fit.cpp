/*
 * Takes a decoded picture through compositing, scaling, padding and colour reduction, then has the
 * codec write the result as an EPA or bitmap file. FitPicture reduces the colours of what
 * PrepareForTarget returns, and WriteFitted takes the indexed picture from there. Both output
 * formats load that picture into the codec's global `workspace` before packing it, so a write
 * replaces the picture held there and two writes must not overlap.
 */
#include "fit/fit.h"

#include <algorithm>
#include <cstring>

#include "codec/codec.h"
#include "codec/conversions.h"
#include "fit/quantize.h"

namespace vexillor::fit {
namespace {

// Collects what the codec would report instead of showing it.
class QuietHost : public CodecHost {
 public:
  MessageResult ShowMessage(const std::string& text, MessageKind, unsigned) override {
    // Only the first message is kept; WriteFitted returns it as the one reason for a failure.
    if (message.empty()) message = text;
    return MessageResult::No;
  }
  void ResetBmpSide() override {}
  void ResetEpaSide() override {}
  bool MessagesDisabled() const override { return true; }
  void SetEpa1Allowed(bool) override {}
  bool ShowEpaRendering() override { return true; }

  std::string message;
};

// The picture into the grid at the current size, with its palette.
void LoadGrid(const IndexedPicture& picture) {
  // The loop below writes only this picture's rows and columns, so without the clearing the rest
  // could still hold an earlier, larger picture.
  ClearPixelGrid();
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(workspace.PixelGrid[y], &picture.indices[static_cast<std::size_t>(y) * picture.width],
                static_cast<std::size_t>(picture.width));
  }
  std::memcpy(workspace.WorkingPalette, picture.palette, sizeof workspace.WorkingPalette);
  workspace.bmpImage.info.biWidth = picture.width;
  workspace.bmpImage.info.biHeight = picture.height;
}

// A 4-bit bitmap laid out as the converter writes its renderings (the
// codec's own packing and headers), but with the picture's own palette.
void WriteBitmap(const IndexedPicture& picture, MemoryStream& out) {
  InitBmpHeader();
  LoadGrid(picture);
  QuietHost host;
  BmpFromPixels(host);
  BmpImage& bmp = workspace.bmpImage;
  for (int i = 0; i < 16; ++i) {
    // Has to come after BmpFromPixels and before the file is written, so that these entries are
    // the ones saved; a bitmap palette stores blue first.
    bmp.palette[i][0] = picture.palette[i].blue;
    bmp.palette[i][1] = picture.palette[i].green;
    bmp.palette[i][2] = picture.palette[i].red;
  }
  WriteBmpFileImage(out);
}

}  // namespace

std::string CheckExactSize(Target target, Size size) {
  if (target == Target::Epa1) {
    // The remainder test leaves just the whole-cell heights: 100 is in range, but 100 % 14 is 2,
    // so it is refused.
    if (size.width != kEpa1LogoWidth || size.height < kEpa1MinHeight || size.height > kEpa1MaxHeight ||
        size.height % kEpa1CellHeight != 0) {
      return "an EPA 1.0 logo is 136 pixels wide and 84, 98, 112 or 126 high";
    }
    return "";
  }
  if (size.width < kMinLogoWidth || size.height < kMinLogoHeight || size.width > kMaxWidth ||
      size.height > kMaxHeight) {
    return "an EPA 2.0 logo is 136 to 640 pixels wide and 84 to 480 high";
  }
  return "";
}

RgbPicture PrepareForTarget(const RgbaPicture& picture, const FitOptions& options) {
  const Size shown = options.shown;
  // The recursive call clears `shown`, so it goes one level deep. For a 640 x 480 logo of which
  // 640 x 464 shows, the picture is fitted into 640 x 464 and 16 background rows lie below it.
  // Without an exact size, `shown` has no effect.
  if (shown.width > 0 && shown.height > 0 && options.exactSize.width > 0 &&
      (shown.width < options.exactSize.width || shown.height < options.exactSize.height)) {
    FitOptions inShown = options;
    inShown.exactSize = Size{std::min(shown.width, options.exactSize.width), std::min(shown.height, options.exactSize.height)};
    inShown.shown = Size{};
    return PadAt(PrepareForTarget(picture, inShown), options.background, options.exactSize, 0, 0);
  }
  const Size own{picture.width, picture.height};
  Size canvas = options.exactSize;
  Size box = canvas;
  if (canvas.width == 0) {
    box = options.target == Target::Epa1 ? Size{kEpa1LogoWidth, kEpa1MaxHeight} : Size{kMaxWidth, kMaxHeight};
    if (options.box.width > 0 && options.box.height > 0) {
      box = Size{std::min(box.width, options.box.width), std::min(box.height, options.box.height)};
    }
  }
  const Size scaled = FitWithin(own, box);
  RgbPicture fitted = CompositeAndScale(picture, options.background, scaled);
  if (canvas.width == 0) {
    if (options.target == Target::Epa2) {
      canvas = Size{std::max(kMinLogoWidth, scaled.width), std::max(kMinLogoHeight, scaled.height)};
    } else {
      // Rounds up to whole cells: a scaled height of 90 gives (90 + 13) / 14 = 7 rows, or 98
      // pixels, while 60 gives 5 rows, or 70, raised to 84.
      const int cellRows = (scaled.height + kEpa1CellHeight - 1) / kEpa1CellHeight;
      canvas = Size{kEpa1LogoWidth, std::max(kEpa1MinHeight, cellRows * kEpa1CellHeight)};
    }
  }
  if (canvas.width == scaled.width && canvas.height == scaled.height) return fitted;
  return Pad(fitted, options.background, canvas);
}

IndexedPicture FitPicture(const RgbaPicture& picture, const FitOptions& options) {
  const RgbPicture prepared = PrepareForTarget(picture, options);
  if (options.target == Target::Epa1) return FitEpa1Cells(prepared, options.dither);
  // Without rules, QuantizeEpa2 derives them from the size of `prepared`, padding included, not
  // from the source picture's size.
  return options.rules ? QuantizeEpa2(prepared, options.dither, *options.rules) : QuantizeEpa2(prepared, options.dither);
}

bool WriteFitted(const IndexedPicture& picture, Target target, OutputFormat format, MemoryStream& out,
                 std::string& error) {
  if (format == OutputFormat::Bitmap) {
    WriteBitmap(picture, out);
    return true;
  }
  LoadGrid(picture);
  if (target == Target::Epa1) {
    QuietHost host;
    ClearEpa1();
    Epa1FromPixels(host);
    // Leaves before WriteEpaFile, so a refused picture adds nothing to `out`.
    if (workspace.codecFailed) {
      error = host.message;
      return false;
    }
    workspace.epaVersion = "1.0";
  } else {
    ClearEpa2();
    Epa2FromPixels();
    workspace.epaVersion = "2.0";
  }
  WriteEpaFile(out);
  return true;
}

}  // namespace vexillor::fit
