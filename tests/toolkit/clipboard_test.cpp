// Global memory blocks and the in-process clipboard: exact sizes, locks,
// ownership of what is put on the clipboard, and the open-session rule that
// decides whether a new format replaces or joins the others.
#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/core/Clipboard.h"
#include "toolkit/core/GdiObject.h"
#include "toolkit/core/GlobalMemory.h"

namespace {

// A 3-byte block filled with byte and unlocked again, ready to hand over.
HGLOBAL BlockWith(uint8_t byte) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memset(GlobalLock(block), byte, 3);
  GlobalUnlock(block);
  return block;
}

TEST(GlobalMemory, ExactSizeZeroFilledAndCountedLocks) {
  const int64_t live = LiveGlobalBlockCount();
  // A GHND block comes back zero-filled, as the loop checks.
  HGLOBAL block = GlobalAlloc(GHND, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 5u);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bytes[i], 0);
  // Locking again returns the same pointer and raises the lock count, so the first unlock still
  // reports the block locked.
  EXPECT_EQ(GlobalLock(block), bytes);
  EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block)) << "not locked at all";
  EXPECT_EQ(LiveGlobalBlockCount(), live + 1);
  // GlobalFree gives null on success and drops the live count back.
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(LiveGlobalBlockCount(), live);
  // A zero-byte request fails, and null handles give null pointers and size 0.
  EXPECT_EQ(GlobalAlloc(GHND, 0), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
}

class ClipboardTest : public testing::Test {
 protected:
  // Emptied before counting, so blocks left by an earlier test do not skew the count TearDown
  // checks.
  void SetUp() override {
    Clipboard()->Clear();
    live = LiveGlobalBlockCount();
  }
  void TearDown() override {
    Clipboard()->Clear();
    EXPECT_EQ(LiveGlobalBlockCount(), live) << "every block given to the clipboard is freed by it";
  }
  int64_t live = 0;
};

TEST_F(ClipboardTest, EachSetOutsideAnOpenSessionReplacesEverything) {
  TClipboard* c = Clipboard();
  c->SetAsHandle(CF_DIB, BlockWith(1));
  c->SetAsHandle(20, BlockWith(2));
  // Outside Open and Close, each set empties the clipboard first, so the CF_DIB block is gone, and
  // TearDown shows it was freed.
  EXPECT_FALSE(c->HasFormat(CF_DIB));
  ASSERT_TRUE(c->HasFormat(20));
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(c->GetAsHandle(20)))[0], 2);
  GlobalUnlock(c->GetAsHandle(20));
}

TEST_F(ClipboardTest, FormatsSetWithinOneOpenSessionStandTogether) {
  TClipboard* c = Clipboard();
  c->SetAsHandle(21, BlockWith(9));
  c->Open();
  c->SetAsHandle(CF_DIB, BlockWith(1));
  LOGPALETTE description{0x300, 1, {}};
  // A palette is stored as a GDI object, not as a memory block.
  c->SetAsHandle(CF_PALETTE, static_cast<HGDIOBJ>(CreatePalette(&description)));
  c->SetAsHandle(CF_DIB, BlockWith(3));  // replaces the first block of the format
  c->Close();
  // The first set after Open emptied the clipboard, and later sets in the session joined it.
  EXPECT_FALSE(c->HasFormat(21)) << "the session's first set emptied the clipboard";
  EXPECT_TRUE(c->HasFormat(CF_DIB));
  EXPECT_NE(dynamic_cast<HPALETTE>(c->GetAsGdiObject(CF_PALETTE)), nullptr);
  // A format held as a GDI object has no memory handle.
  EXPECT_EQ(c->GetAsHandle(CF_PALETTE), nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(c->GetAsHandle(CF_DIB)))[0], 3);
  GlobalUnlock(c->GetAsHandle(CF_DIB));
}

TEST_F(ClipboardTest, ClearFreesAndEmpties) {
  Clipboard()->SetAsHandle(CF_DIB, BlockWith(1));
  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
  EXPECT_EQ(Clipboard()->GetAsHandle(CF_DIB), nullptr);
  EXPECT_EQ(LiveGlobalBlockCount(), live);
}

}  // namespace
