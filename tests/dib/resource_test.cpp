// Ten thousand small images loaded from disk, converted and saved by the
// graphic object's own file operations in one process, with clipboard round
// trips and the refused cases included, leave the process holding exactly
// the descriptors, mappings, pixel blocks and global blocks it held before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dib/LuFileMap.h"
#include "palettra/LuDIB.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempDir.h"
#include "toolkit/core/GlobalMemory.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr int kImages = 10000;

// Every save is made durable (written to a temporary, synced, renamed over
// the target): on a disk that is ten thousand waits for the device. A memory
// file system, where there is one, keeps the test to seconds; the descriptor
// and mapping counts do not depend on where the files live.
fs::path FileBase() {
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return fs::temp_directory_path();
}

class ManyImages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const SampleFile& sample : SampleFiles()) {
      const auto bytes = sample.Bytes();
      Inputs.push_back(Files.Write("in" + std::to_string(Inputs.size()) + ".bmp", bytes));
      // The same file cut in its pixels: every tenth load is refused.
      Truncated.push_back(Files.Write("cut" + std::to_string(Truncated.size()) + ".bmp",
                                      std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)));
    }
  }

  // One image's round: load into the one graphic (replacing the last image),
  // convert to the next format (either method), save over the last output,
  // and pass it through the clipboard; refusals are part of the round.
  void Round(int I) {
    const size_t kind = size_t(I) % Inputs.size();
    try {
      Dib.LoadFromFile(I % 10 == 9 ? Truncated[kind] : Inputs[kind]);
    } catch (const Exception&) {
      ++Refused;
      return;
    }
    try {
      Dib.ConvertMode = TLuConvertMode(I / 8 % 2);
      Dib.SetPixelFormat(TLuPixelFormat(I % 8));
      ++Converted;
    } catch (const Exception&) {
      ++Refused;
    }
    // Every thirteenth save goes to a folder that does not exist.
    try {
      Dib.SaveToFile(I % 13 == 12 ? (Files.Path() / "missing" / "out.bmp").string() : Output);
      ++Saved;
    } catch (const Exception&) {
      ++Refused;
    }
    WORD format = 0;
    HGLOBAL block = nullptr;
    HPALETTE palette = nullptr;
    Dib.SaveToClipboardFormat(format, block, palette);
    Pasted.LoadFromClipboardFormat(format, block, palette);
    GlobalFree(block);
  }

  TempDir Files{FileBase()};
  std::string Output = (Files.Path() / "out.bmp").string();
  TLuDIB Dib, Pasted;
  std::vector<std::string> Inputs, Truncated;
  int Converted = 0, Saved = 0, Refused = 0;
};

TEST_F(ManyImages, LeaveDescriptorsMappingsAndBlocksWhereTheyWere) {
  // A first round of every kind settles the allocator and the file system's
  // own state before anything is counted.
  for (int i = 0; i < 200; ++i) Round(i);
  const ProcessResources before = ProcessResources::Now();
  const int64_t blocks = LiveFileMapCount();
  const int64_t globals = LiveGlobalBlockCount();
  for (int i = 0; i < kImages; ++i) Round(i);
  EXPECT_TRUE(HoldsAsBefore(before));
  EXPECT_EQ(LiveFileMapCount(), blocks);
  EXPECT_EQ(LiveGlobalBlockCount(), globals);
  // No save left a temporary file behind: the inputs and the one output.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(Files.Path())) files += (void(entry), 1);
  EXPECT_EQ(files, Inputs.size() + Truncated.size() + 1);
  // The rounds did what they say: most images went all the way through.
  EXPECT_GT(Converted, kImages / 2);
  EXPECT_GT(Saved, kImages / 2);
  EXPECT_GT(Refused, kImages / 10);
}

}  // namespace
