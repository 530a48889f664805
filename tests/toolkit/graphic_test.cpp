// The graphic framework: picture assignment and registration by extension,
// the streams' exact-count errors, and the save that never loses a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "palettra/toolkit/core/Exception.h"
#include "palettra/toolkit/core/Graphic.h"
#include "toolkit/core/Stream.h"

namespace fs = std::filesystem;

namespace {

// A graphic holding a few bytes; saving can be told to fail half-way.
class TBytesGraphic : public TGraphic {
 public:
  // The class record that TPicture registers and looks up. Its factory builds a new TBytesGraphic.
  static const TGraphicClassInfo Class;
  TGraphicClass ClassType() const override { return &Class; }
  std::string ClassName() const override { return "TBytesGraphic"; }
  // Only another TBytesGraphic is copied and counted. Anything else goes to TGraphic::Assign,
  // which the test for unrelated objects expects to throw EConvertError.
  void Assign(TPersistent* Source) override {
    if (auto* other = dynamic_cast<TBytesGraphic*>(Source)) {
      Bytes = other->Bytes;
      ++AssignCount;
      return;
    }
    TGraphic::Assign(Source);
  }
  void Draw(TCanvas*, const TRect&) override {}
  bool GetEmpty() override { return Bytes.empty(); }
  int32_t GetHeight() override { return 1; }
  int32_t GetWidth() override { return int32_t(Bytes.size()); }
  void SetHeight(int32_t) override {}
  void SetWidth(int32_t) override {}
  void LoadFromStream(TStream* Stream) override {
    // Reads everything from the current position to the end, using ReadBuffer's exact count.
    Bytes.resize(size_t(Stream->Size() - Stream->Position()));
    Stream->ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
  }
  void SaveToStream(TStream* Stream) override {
    for (size_t i = 0; i < Bytes.size(); ++i) {
      // Throws before writing byte FailAfter. With FailAfter 3, the bytes 'n', 'e' and 'w' are
      // written first.
      if (FailAfter >= 0 && int(i) == FailAfter) throw EWriteError(SWriteError);
      Stream->WriteBuffer(&Bytes[i], 1);
    }
  }
  void LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) override {}
  void SaveToClipboardFormat(WORD&, HGLOBAL&, HPALETTE&) override {}

  std::vector<uint8_t> Bytes;
  int FailAfter = -1;
  int AssignCount = 0;
};

const TGraphicClassInfo TBytesGraphic::Class{"TBytesGraphic", [] { return static_cast<TGraphic*>(new TBytesGraphic); }};

class TempDir {
 public:
  // The folder name carries the process id, and the destructor removes the folder with everything
  // in it.
  TempDir() : Path(fs::temp_directory_path() / ("palettra-graphic-" + std::to_string(::getpid()))) {
    fs::create_directories(Path);
  }
  ~TempDir() { fs::remove_all(Path); }
  fs::path Path;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

// SetGraphic builds a fresh graphic of the same class through Assign. A Changed call on that
// graphic reaches the picture's OnChange, and clearing the graphic fires it as well.
TEST(Picture, AssigningAGraphicCopiesItIntoANewOneOfItsClass) {
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  TBytesGraphic g;
  g.Bytes = {1, 2, 3};
  picture.SetGraphic(&g);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_NE(picture.Graphic(), &g);
  EXPECT_EQ(static_cast<TBytesGraphic*>(picture.Graphic())->Bytes, g.Bytes);
  EXPECT_EQ(static_cast<TBytesGraphic*>(picture.Graphic())->AssignCount, 1);
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(changes, 1);
  picture.Graphic()->Changed(picture.Graphic());
  EXPECT_EQ(changes, 2);
  picture.SetGraphic(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(changes, 3);
}

TEST(Picture, LoadsByRegisteredExtensionOnly) {
  TempDir dir;
  // The upper-case extension matches lower-case registrations, and the error message quotes it in
  // lower case.
  const fs::path file = dir.Path / "x.BYT";
  std::ofstream(file, std::ios::binary) << "abc";
  TPicture picture;
  try {
    picture.LoadFromFile(file.string());
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unknown picture file extension (.byt)");
  }
  TPicture::RegisterFileFormat("byt", "Bytes", &TBytesGraphic::Class);
  EXPECT_EQ(TPicture::FileFormatDescription("BYT"), "Bytes");
  picture.LoadFromFile(file.string());
  EXPECT_EQ(picture.Width(), 3);
  TPicture::RegisterClipboardFormat(0x4242, &TBytesGraphic::Class);
  EXPECT_EQ(TPicture::ClipboardFormatClass(0x4242), &TBytesGraphic::Class);
  // Unregistering a class removes both its file extension and its clipboard format.
  TPicture::UnregisterGraphicClass(&TBytesGraphic::Class);
  EXPECT_EQ(TPicture::FileFormatClass("byt"), nullptr);
  EXPECT_EQ(TPicture::ClipboardFormatClass(0x4242), nullptr);
}

TEST(Graphic, AssigningAnUnrelatedObjectIsAConversionError) {
  TBytesGraphic g;
  TPicture p;
  try {
    g.Assign(&p);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TPicture to a TBytesGraphic.");
  }
}

// A save that fails part way must leave the old file and no temporary behind. A complete save must
// replace the contents while keeping the old file's 0640 mode.
TEST(Graphic, SaveReplacesTheFileOnlyWhenComplete) {
  TempDir dir;
  const fs::path target = dir.Path / "out.bmp";
  std::ofstream(target, std::ios::binary) << "old contents";
  ::chmod(target.c_str(), 0640);

  TBytesGraphic g;
  g.Bytes = {'n', 'e', 'w', '!', '!'};
  g.FailAfter = 3;
  EXPECT_THROW(g.SaveToFile(target.string()), EWriteError);
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1) << "temporary left behind";

  g.FailAfter = -1;
  g.SaveToFile(target.string());
  EXPECT_EQ(ReadFile(target), "new!!");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1);
}

TEST(Graphic, SaveIntoAMissingFolderIsACreateError) {
  TBytesGraphic g;
  g.Bytes = {1};
  try {
    g.SaveToFile("/nonexistent-palettra-dir/out.bmp");
    FAIL();
  } catch (const EFCreateError& e) {
    // The message ends with the system's error text for the missing folder.
    EXPECT_EQ(e.Message(), "Cannot create file \"/nonexistent-palettra-dir/out.bmp\". No such file or directory");
  }
}

TEST(Streams, ExactCountReadsAndOpenErrors) {
  TMemoryStream m(std::vector<uint8_t>{1, 2, 3});
  uint8_t buf[4];
  m.ReadBuffer(buf, 2);
  try {
    // Only 1 of the 3 bytes is left, so the exact-count ReadBuffer throws, whereas Read further
    // down returns the partial count 1.
    m.ReadBuffer(buf, 2);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
  try {
    TFileStream f("/nonexistent-palettra-file.bmp", TFileMode::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"/nonexistent-palettra-file.bmp\". No such file or directory");
  }
  m.SetPosition(1);
  EXPECT_EQ(m.Seek(1, TSeekOrigin::soCurrent), 2);
  EXPECT_EQ(m.Read(buf, 4), 1);
  EXPECT_EQ(buf[0], 3);
}
