// The file-image stream: its content and position against a plain model under
// random operations, with and without a fixed buffer; where the content lives;
// copies and moves; loading files; the workspace's streams and buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/memory_stream.h"
#include "codec/workspace.h"

namespace vexillor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a stream must behave like: a byte vector and a position.
struct Model {
  Bytes bytes;
  std::size_t position = 0;

  void Write(const Bytes& data) {
    if (data.empty()) return;
    if (position + data.size() > bytes.size()) bytes.resize(position + data.size(), 0);
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position));
    position += data.size();
  }
  Bytes Read(std::size_t count) {
    Bytes out;
    while (count-- > 0 && position < bytes.size()) out.push_back(bytes[position++]);
    return out;
  }
};

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

void ExpectSame(const MemoryStream& stream, const Model& model, const std::string& where) {
  ASSERT_EQ(stream.Size(), model.bytes.size()) << where;
  ASSERT_EQ(stream.Position(), model.position) << where;
  ASSERT_EQ(stream.Bytes(), model.bytes) << where;
}

// Runs one random sequence of operations on `stream` and the model side by side.
void RunRandomOperations(MemoryStream& stream, std::uint32_t seed) {
  std::mt19937 random(seed);
  Model model;
  for (int step = 0; step < 400; ++step) {
    const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
    switch (random() % 9) {
      case 0:
      case 1: {  // append or overwrite, also past the end after a Seek
        const Bytes data = RandomBytes(random, random() % 40);
        stream.Write(data.data(), data.size());
        model.Write(data);
        break;
      }
      case 2: {  // writes taken from the stream's own content, growing it
        if (model.bytes.empty()) break;
        const std::size_t from = random() % model.bytes.size();
        const std::size_t count = 1 + random() % (model.bytes.size() - from);
        const Bytes data(model.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                         model.bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
        stream.Seek(model.bytes.size() - random() % (count + 1));
        model.position = stream.Position();
        stream.Write(stream.Data() + from, count);
        model.Write(data);
        break;
      }
      case 3: {
        const std::size_t position = random() % (model.bytes.size() + 12);
        stream.Seek(position);
        model.position = position;
        break;
      }
      case 4: {
        const std::size_t count = random() % 30;
        Bytes got(count + 1, 0xEE);
        const std::size_t read = stream.Read(got.data(), count);
        got.resize(read);
        ASSERT_EQ(got, model.Read(count)) << where;
        break;
      }
      case 5: {
        const Bytes data = RandomBytes(random, random() % 70);
        stream.Assign(data.data(), data.size());
        model.bytes = data;
        model.position = 0;
        break;
      }
      case 6: {  // a part of its own content
        if (model.bytes.empty()) break;
        const std::size_t from = random() % model.bytes.size();
        const Bytes data(model.bytes.begin() + static_cast<std::ptrdiff_t>(from), model.bytes.end());
        stream.Assign(stream.Data() + from, data.size());
        model.bytes = data;
        model.position = 0;
        break;
      }
      case 7:
        stream.Reserve(random() % 200);
        break;
      case 8:
        if (random() % 4 == 0) {
          stream.Clear();
          model.bytes.clear();
          model.position = 0;
        }
        break;
    }
    ExpectSame(stream, model, where);
  }
}

TEST(MemoryStream, BehavesLikeAByteVectorWithAPosition) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    MemoryStream plain;
    RunRandomOperations(plain, seed);
    std::uint8_t fixed[48];
    MemoryStream withRoom(fixed, sizeof fixed);
    RunRandomOperations(withRoom, seed + 1000);
  }
}

TEST(MemoryStream, KeepsItsContentInTheFixedBufferWhileItFits) {
  std::uint8_t fixed[16];
  MemoryStream stream(fixed, sizeof fixed);
  EXPECT_EQ(stream.Capacity(), 16u);
  stream.Write("0123456789abcdef", 16);
  EXPECT_EQ(stream.Data(), fixed);
  EXPECT_EQ(std::memcmp(fixed, "0123456789abcdef", 16), 0);

  stream.Write("g", 1);  // past the room: the content moves, whole
  EXPECT_NE(stream.Data(), fixed);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), stream.Size()), "0123456789abcdefg");

  // Moving in content that sits in another stream's fixed buffer copies it
  // into ours, and our own memory goes.
  std::uint8_t otherRoom[4];
  MemoryStream small(otherRoom, sizeof otherRoom);
  small.Write("xy", 2);
  stream = std::move(small);
  EXPECT_EQ(stream.Data(), fixed);
  EXPECT_EQ(stream.Bytes(), (Bytes{'x', 'y'}));
  EXPECT_EQ(stream.Position(), 2u);
  EXPECT_EQ(small.Size(), 0u);
  EXPECT_EQ(small.Data(), otherRoom);
}

TEST(MemoryStream, CopiesAndMovesCarryContentAndPositionButNeverTheFixedBuffer) {
  std::uint8_t fixedA[8];
  std::uint8_t fixedB[8];
  MemoryStream a(fixedA, sizeof fixedA);
  a.Write("abcdef", 6);
  a.Seek(2);

  MemoryStream copy(a);
  EXPECT_EQ(copy.Bytes(), a.Bytes());
  EXPECT_EQ(copy.Position(), 2u);
  EXPECT_NE(copy.Data(), fixedA);
  copy.Write("Z", 1);
  EXPECT_EQ(a.Bytes(), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));  // the copy is its own

  MemoryStream moved(std::move(a));
  EXPECT_EQ(moved.Bytes(), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(moved.Position(), 2u);
  EXPECT_NE(moved.Data(), fixedA);
  EXPECT_EQ(a.Size(), 0u);
  EXPECT_EQ(a.Data(), fixedA);  // the source keeps its room and can be used again
  a.Write("q", 1);
  EXPECT_EQ(a.Bytes(), (Bytes{'q'}));

  // A large stream moved into one with a fixed buffer hands over its memory.
  MemoryStream large;
  const Bytes data(100, 7);
  large.Write(data.data(), data.size());
  const std::uint8_t* memory = large.Data();
  MemoryStream b(fixedB, sizeof fixedB);
  b = std::move(large);
  EXPECT_EQ(b.Data(), memory);
  EXPECT_EQ(b.Bytes(), data);
  // ... and an empty one lets it go again, back to the fixed buffer.
  b = MemoryStream();
  EXPECT_EQ(b.Data(), fixedB);
  EXPECT_EQ(b.Size(), 0u);

  MemoryStream& same = b;
  b.Write("k", 1);
  b = same;
  EXPECT_EQ(b.Bytes(), (Bytes{'k'}));
}

class MemoryStreamFile : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }
  void Make(const Bytes& content) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                 static_cast<std::streamsize>(content.size()));
  }
  std::string path_ = ::testing::TempDir() + "memory_stream_test.bin";
};

TEST_F(MemoryStreamFile, LoadsWholeFilesInAndBeyondTheFixedBuffer) {
  std::mt19937 random(5);
  std::uint8_t fixed[64];
  for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 200000u}) {
    const Bytes content = RandomBytes(random, size);
    Make(content);
    MemoryStream stream(fixed, sizeof fixed);
    stream.Write("old", 3);
    ASSERT_TRUE(stream.LoadFromFile(path_)) << size;
    EXPECT_EQ(stream.Bytes(), content) << size;
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(stream.Data() == fixed, size < sizeof fixed) << size;
  }
  MemoryStream stream(fixed, sizeof fixed);
  stream.Write("old", 3);
  EXPECT_FALSE(stream.LoadFromFile(path_ + ".missing"));
  EXPECT_EQ(stream.Size(), 0u);
}

TEST(WorkspaceStreams, HoldTheLargestLogoFilesInTheirRoom) {
  // A 640 x 480 4-bit bitmap with the longest header, and an EPA 2.0 file of that size.
  const std::size_t bitmap = 14 + 124 + 64 + 640 * 480 / 2;
  const std::size_t epa2 = 8 + 640 * 480 / 2 + 4 + 48;
  const Bytes content(std::max(bitmap, epa2), 0x5A);
  for (MemoryStream* stream : {&workspace.bmpStream, &workspace.epaStream}) {
    stream->Clear();
    stream->Reserve(bitmap + 1);  // as loading a file of that size does
    stream->Write(content.data(), bitmap);
    const std::uint8_t* room = stream == &workspace.bmpStream ? workspace.bmpFileImage : workspace.epaFileImage;
    EXPECT_EQ(stream->Data(), room);
    stream->Clear();
  }
}

#if defined(__linux__)
// The workspace's buffers lie in whole 2 MiB blocks advised for huge pages,
// so a conversion brings them in with one page fault where the system allows.
TEST(WorkspaceBuffers, FillWholeTwoMebibyteBlocksAdvisedForHugePages) {
  const auto first = reinterpret_cast<std::uintptr_t>(&workspace.PixelGrid);
  const auto end = reinterpret_cast<std::uintptr_t>(&workspace) + sizeof workspace;
  const std::uintptr_t block = std::uintptr_t{2} << 20;
  EXPECT_EQ(first % block, 0u);
  EXPECT_EQ(end % block, 0u);
  for (const void* buffer : {static_cast<const void*>(&workspace.epa2Image),
                             static_cast<const void*>(workspace.epaFileImage)}) {
    EXPECT_GE(reinterpret_cast<std::uintptr_t>(buffer), first);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(buffer), end);
  }

  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages here";
  // The mapping holding the buffers: the system's VmFlags say "hg" once advised.
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  bool found = false;
  while (std::getline(maps, line)) {
    unsigned long long low = 0;
    unsigned long long high = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &low, &high) == 2) {  // a mapping's first line
      inside = low <= first && first < high;
      if (inside) EXPECT_GE(high, end) << line;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) {
      found = true;
      EXPECT_NE(line.find(" hg"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(found);
}
#endif

}  // namespace
}  // namespace vexillor
