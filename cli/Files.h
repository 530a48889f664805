// The file-system side of the converter: where inputs come from, where each
// output goes, and the checks that keep a conversion from losing a file.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/core/Stream.h"

// "-" names standard input or output.
bool IsStandardStream(const std::string& Path);
// How a file is named in messages: the path as given, or "(standard input)"
// / "(standard output)" for "-".
std::string InputDisplayName(const std::string& Path);
std::string OutputDisplayName(const std::string& Path);

// A stream to read Path from: a file (EFOpenError when it cannot be opened,
// folders included) or standard input for "-" (EFOpenError when it is a
// terminal).
std::unique_ptr<TStream> OpenInput(const std::string& Path);

// Folder/last-part-of-Input: the output of Input in a batch.
std::string OutputPathIn(const std::string& Folder, const std::string& Input);

bool PathExists(const std::string& Path);
// What Path is when it exists and is neither a regular file nor a symbolic
// link to one ("a FIFO", "a character device", ...); nullopt otherwise
// (regular files, folders, free names). Writing such an output would replace
// a device or a pipe with a file.
std::optional<std::string> SpecialFileKind(const std::string& Path);
bool IsDirectory(const std::string& Path);
// Which file a name leads to (device, inode), following symbolic links;
// nullopt when it leads nowhere.
using TFileId = std::pair<dev_t, ino_t>;
std::optional<TFileId> FileIdOf(const std::string& Path);
// True when both names lead to one existing file (hard links and symbolic
// links included), so writing one would replace the other.
bool SameFile(const std::string& A, const std::string& B);
