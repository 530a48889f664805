// Ten thousand small images loaded from disk, converted and saved in one
// process, the refused ones included, leave the process holding exactly the
// descriptors, mappings and pixel blocks it held before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dib/LuInternalDIB.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempDir.h"
#include "toolkit/core/Stream.h"

using namespace testing_support;

namespace {

constexpr int kImages = 10000;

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

  // One image's round: load into the one storage (replacing the last image),
  // convert to the next format (either method), save; refusals are part of
  // the round. Counts what succeeded.
  void Round(int I) {
    const size_t kind = size_t(I) % Inputs.size();
    try {
      TFileStream in(I % 10 == 9 ? Truncated[kind] : Inputs[kind], TFileMode::fmOpenRead);
      Dib.LoadFromStream(&in);
      ++Loaded;
    } catch (const Exception&) {
      ++Refused;
      return;
    }
    try {
      Dib.SetPixelsFormat(TLuPixelFormat(I % 8), TLuConvertMode(I / 8 % 2), 0xFFFFFF, [](int32_t) {});
      ++Converted;
    } catch (const Exception&) {
      ++Refused;
    }
    // Every thirteenth save goes to a folder that does not exist.
    const std::string out = I % 13 == 12 ? (Files.Path() / "missing" / "out.bmp").string()
                                         : (Files.Path() / "out.bmp").string();
    // Removed first: ext4 flushes a truncated and rewritten file on close,
    // which would make this test wait for the disk ten thousand times.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    try {
      TFileStream file(out, TFileMode::fmCreate);
      Dib.SaveToStream(&file);
      ++Saved;
    } catch (const Exception&) {
      ++Refused;
    }
  }

  TempDir Files;
  TLuInternalDIB Dib;
  std::vector<std::string> Inputs, Truncated;
  int Loaded = 0, Converted = 0, Saved = 0, Refused = 0;
};

TEST_F(ManyImages, LeaveDescriptorsMappingsAndBlocksWhereTheyWere) {
  // A first round of every kind settles the allocator and the file system's
  // own state before anything is counted.
  for (int i = 0; i < 200; ++i) Round(i);
  const ProcessResources before = ProcessResources::Now();
  const int64_t blocks = LiveFileMapCount();
  for (int i = 0; i < kImages; ++i) Round(i);
  EXPECT_TRUE(HoldsAsBefore(before));
  EXPECT_EQ(LiveFileMapCount(), blocks);
  // The rounds did what they say: most images went all the way through.
  EXPECT_GT(Converted, kImages / 2);
  EXPECT_GT(Saved, kImages / 2);
  EXPECT_GT(Refused, kImages / 10);
}

}  // namespace
