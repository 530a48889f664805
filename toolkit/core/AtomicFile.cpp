#include "toolkit/core/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/Stream.h"

namespace {

// Removes the temporary file unless it has become the target.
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

[[noreturn]] void CannotCreate(const std::string& FileName, int Error) {
  throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(Error), Error);
}

// The temporary takes a name of its own rather than FileName plus a suffix:
// a legal name of 250 bytes would otherwise overflow the 255-byte limit.
std::string TemporaryPattern(const std::string& FileName) {
  const size_t slash = FileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
  return folder + ".palettra-XXXXXX";
}

// Gives the new file what the user set on the one it replaces: permission
// bits always, owner and group where allowed (only root may give a file away;
// for anyone else the attempt fails and the new file stays theirs).
void TakeOverAttributes(int Handle, const std::string& FileName, TExistingFile Existing) {
  struct stat st {};
  mode_t mode;
  if (Existing == TExistingFile::efReplace && ::stat(FileName.c_str(), &st) == 0) {
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(Handle, st.st_uid, st.st_gid);
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(Handle, mode) != 0) throw EWriteError(SWriteError, errno);
}

// Makes the finished temporary FileName without replacing anything there.
void PublishNew(TTemporaryFile& Temporary, const std::string& FileName) {
  if (::renameat2(AT_FDCWD, Temporary.Path().c_str(), AT_FDCWD, FileName.c_str(), RENAME_NOREPLACE) == 0) {
    Temporary.Keep();
    return;
  }
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) CannotCreate(FileName, error);
  // File systems without a no-replace rename mostly have hard links, which
  // are made only under a free name; the temporary's own name then goes.
  if (::link(Temporary.Path().c_str(), FileName.c_str()) == 0) return;
  error = errno;
  if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP) CannotCreate(FileName, error);
  // Neither (FAT and the like): a check just before the rename is the best
  // such a file system allows.
  struct stat st {};
  if (::lstat(FileName.c_str(), &st) == 0) CannotCreate(FileName, EEXIST);
  if (::rename(Temporary.Path().c_str(), FileName.c_str()) != 0) CannotCreate(FileName, errno);
  Temporary.Keep();
}

}  // namespace

void WriteFileAtomically(const std::string& FileName, TExistingFile Existing,
                         const std::function<void(TStream&)>& Write) {
  std::string pattern = TemporaryPattern(FileName);
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) CannotCreate(FileName, errno);
  ::close(fd);
  TTemporaryFile temporary(pattern);
  {
    TFileStream stream(temporary.Path(), TFileMode::fmOpenReadWrite);
    Write(stream);
    TakeOverAttributes(stream.Handle(), FileName, Existing);
    if (::fsync(stream.Handle()) != 0) throw EWriteError(SWriteError, errno);
  }
  if (Existing == TExistingFile::efKeep) {
    PublishNew(temporary, FileName);
    return;
  }
  if (::rename(temporary.Path().c_str(), FileName.c_str()) != 0) CannotCreate(FileName, errno);
  temporary.Keep();
}
