#include "toolkit/core/Graphic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "toolkit/core/Exception.h"
#include "toolkit/core/Stream.h"

void TPersistent::Assign(TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName() + ".");
}

void TPersistent::AssignTo(TPersistent* Dest) {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + (Dest ? Dest->ClassName() : "nil") + ".");
}

void TGraphic::AssignTo(TPersistent* Dest) { TPersistent::AssignTo(Dest); }

void TGraphic::Assign(TPersistent* Source) { TPersistent::Assign(Source); }

void TGraphic::Changed(TObject*) {
  Modified = true;
  if (OnChange) OnChange(this);
}

bool TGraphic::Equals(TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->ClassType() != ClassType()) return false;
  if (GetEmpty() || Graphic->GetEmpty()) return GetEmpty() == Graphic->GetEmpty();
  TMemoryStream a, b;
  WriteData(&a);
  Graphic->WriteData(&b);
  return a.Bytes() == b.Bytes();
}

void TGraphic::ReadData(TStream* Stream) { LoadFromStream(Stream); }

void TGraphic::WriteData(TStream* Stream) { SaveToStream(Stream); }

void TGraphic::SetTransparent(bool Value) {
  if (Value != FTransparent) {
    FTransparent = Value;
    Changed(this);
  }
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  LoadFromStream(&stream);
}

namespace {

// Removes the temporary file unless the rename has made it the target.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string Path) : FPath(std::move(Path)) {}
  ~TTemporaryFile() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  const std::string& Path() const { return FPath; }
  void Keep() { FPath.clear(); }

 private:
  std::string FPath;
};

mode_t CreationMode(const std::string& Target) {
  struct stat st {};
  if (::stat(Target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void TGraphic::SaveToFile(const std::string& FileName) {
  std::vector<char> pattern(FileName.begin(), FileName.end());
  static const char kSuffix[] = ".palettra-XXXXXX";
  pattern.insert(pattern.end(), kSuffix, kSuffix + sizeof kSuffix);
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
  ::close(fd);
  TTemporaryFile temporary(pattern.data());
  {
    TFileStream stream(temporary.Path(), TFileMode::fmOpenReadWrite);
    SaveToStream(&stream);
    if (::fchmod(stream.Handle(), CreationMode(FileName)) != 0 || ::fsync(stream.Handle()) != 0)
      throw EWriteError(SWriteError);
  }
  if (::rename(temporary.Path().c_str(), FileName.c_str()) != 0)
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
  temporary.Keep();
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, BYTE PercentDone, bool RedrawNow, const TRect& R,
                        const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}
