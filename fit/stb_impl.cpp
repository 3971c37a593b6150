// The one translation unit holding stb_image's and stb_image_write's code.
// Only the formats stb_image decodes for the program are compiled in
// (bitmaps are read by decode.cpp); pictures are decoded from memory or
// callbacks, never opened by stb itself. The largest size is left at
// stb_image's own bound: decode.cpp checks the caller's limits from the
// header before stb_image is asked for a pixel.
//
// stb shifts negative ints left (the JPEG writer's bit buffer, some decoder
// arithmetic); on damaged JPEG data stb_image 2.27 also shifts its bit buffer
// by 32 or more once the data has run it dry, and multiplies coefficients
// past the range of an int. Undefined behaviour that the compilers turn into
// plain machine shifts and wrapping products, which only scramble the pixels
// of a picture already damaged (2.28 refuses such data instead). The
// sanitizers are told not to stop on these two kinds in stb's code; they
// still check its memory accesses and array bounds, and everything of ours.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("shift", "signed-integer-overflow"))), apply_to = function)
#endif
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#if defined(__clang__)
#pragma clang attribute pop
#endif

namespace vexillor::fit {

// stb_image keeps the reason of its last failure and leaves it in place when
// it fails without one (a GIF holding no image); decode.cpp clears it first.
void ForgetStbFailure() { stbi__g_failure_reason = nullptr; }

}  // namespace vexillor::fit
