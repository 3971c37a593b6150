// The texts of the boxes the codec and the file and conversion commands show.
// They are the program's own wording, kept exactly as users have always seen
// them (spelling included). "%s" stands for the file name without its folder.
#pragma once

namespace vexillor::messages {

// Acceptance of a bitmap, in the order the rules are tested.
inline constexpr char kNotBitmap[] = "\"%s\": there is not a bitmap or wrong file format";
inline constexpr char kCompressed[] = "Bitmap is compressed: \"%s\"!\r\nThis version can not operate them";
inline constexpr char kTooManyColors[] = "Too many colors in \"%s\"!\r\nBitmap must be monochrome or 4-bit color";
inline constexpr char kTooSmall[] = "Too small image \"%s\"!\r\nBitmap must be minimum 136x84 pixels";
inline constexpr char kTooLarge[] = "More than 640x480 pixels: hmm, that's joke?";
inline constexpr char kNonStandard[] = "Non-standard image dimensions: \"%s\"!\r\nLoad anyway?";
inline constexpr char kReallySure[] = "Are you REALY sure?";
inline constexpr char kBitmapNoEpa1[] =
    "Bitmap height>126 or widh>136.\n\rEPA1.0 option will be disabled. See Help for details.";

// Reading EPA files.
inline constexpr char kEpa1Implausible[] = "Corrupted file or wrong file format: \"%s\"!\r\nTry to load anyway?";
inline constexpr char kReadError[] = "Error while reading \"%s\"!\r\nWrong file format or read error";

// The two-colour rule of EPA 1.0; the cell's column and row follow the bracket.
inline constexpr char kMoreThanTwoColors[] = "Bitmap: More than two colors in block [";
inline constexpr char kTwoBrightColors[] = "Bitmap: Two bright colors in block [";
inline constexpr char kBlockTail[] = "]. \r\nSee Help for details";

// File commands.
inline constexpr char kFileAccessError[] = "\"%s\": file access error!";
inline constexpr char kInvalidEpa[] = "Invalid file format of \"%s\"!\r\nFile must be a EPA-logo format";
inline constexpr char kUnsavedBmpOnOpen[] = "There is unsaved BMP picture!\r\nSave it first?";
inline constexpr char kUnsavedEpaOnOpen[] = "There is unsaved EPA picture.\r\nSave it first?";

// Conversion commands.
inline constexpr char kOlderEpa[] = "There is older EPA picture. Overwrite?";
inline constexpr char kOlderBmp[] = "There is older BMP picture. Overwrite?";
inline constexpr char kImageNoEpa1[] =
    "Image height>126 or widh>136.\n\rEPA1.0 option will be disabled. See Help for details.";
inline constexpr char kCantConvertToEpa1[] =
    "Image height>126 or widh>136.\n\rCan't convert to EPA1.0. See Help for details.";

}  // namespace vexillor::messages
