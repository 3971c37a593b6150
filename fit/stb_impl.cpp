// The one translation unit holding stb_image's and stb_image_write's code.
// Only the formats stb_image decodes for the program are compiled in
// (bitmaps are read by decode.cpp); pictures are decoded from memory or
// callbacks, never opened by stb itself. The largest size is left at
// stb_image's own bound: decode.cpp checks the caller's limits from the
// header before stb_image is asked for a pixel.
//
// stb shifts negative ints left (the JPEG writer's bit buffer, some decoder
// arithmetic), and stb_image 2.27 shifts its JPEG bit buffer by 32 or more
// when damaged data has run it dry: undefined behaviour the compilers turn
// into plain machine shifts, which only scrambles the pixels of a picture
// already damaged. The sanitizers are told not to stop on shifts in stb's
// code; they still check its memory accesses and array bounds, and all of
// ours.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("shift"))), apply_to = function)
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
