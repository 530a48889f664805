/*
 * Implements the path helpers the converter uses to open inputs, name outputs and vet an output
 * before writing it. "-" stands for the standard streams throughout. The checks ask the file
 * system through stat, which follows symbolic links, or lstat, which looks at the link itself, and
 * the choice between the two is what sets them apart.
 */
#include "cli/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "palettra/toolkit/core/Exception.h"

bool IsStandardStream(const std::string& Path) { return Path == "-"; }

std::string InputDisplayName(const std::string& Path) {
  return IsStandardStream(Path) ? "(standard input)" : Path;
}

std::string OutputDisplayName(const std::string& Path) {
  return IsStandardStream(Path) ? "(standard output)" : Path;
}

std::unique_ptr<TStream> OpenInput(const std::string& Path) {
  if (IsStandardStream(Path)) {
    // Nobody types a picture: on a terminal the converter would only wait.
    if (::isatty(STDIN_FILENO))
      throw EFOpenError("standard input is a terminal; redirect a picture into it or name an INPUT file");
    return std::make_unique<THandleStream>(STDIN_FILENO);  // not owned: stays open
  }
  return std::make_unique<TFileStream>(Path, TFileMode::fmOpenRead);
}

std::string OutputPathIn(const std::string& Folder, const std::string& Input) {
  std::string name = Input;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // An empty folder leaves the bare name, which is then relative to the working directory; a
  // folder that already ends in '/' gets no second one.
  if (Folder.empty() || Folder.back() == '/') return Folder + name;
  return Folder + "/" + name;
}

bool PathExists(const std::string& Path) {
  struct stat st {};
  // lstat: a dangling symbolic link is still something the output would replace.
  return ::lstat(Path.c_str(), &st) == 0;
}

std::optional<std::string> SpecialFileKind(const std::string& Path) {
  struct stat st {};
  // stat fails both for a free name and for a link whose target is gone; lstat tells these two
  // apart.
  if (::stat(Path.c_str(), &st) != 0) {
    if (::lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "a symbolic link that leads nowhere";
    return std::nullopt;
  }
  // Folders fall through as nullopt, like regular files, so a caller must test IsDirectory
  // separately.
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return std::nullopt;
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a special file";
}

bool IsDirectory(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<TFileId> FileIdOf(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return std::nullopt;
  return TFileId{st.st_dev, st.st_ino};
}

bool SameFile(const std::string& A, const std::string& B) {
  const auto a = FileIdOf(A);
  // Testing a first keeps two names that both lead nowhere from counting as the same file, since
  // two empty optionals compare equal.
  return a && a == FileIdOf(B);
}
