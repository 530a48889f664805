// Writing a file so that it appears only when complete: the one way files
// are saved, by TGraphic::SaveToFile and by the command-line converter.
#pragma once

#include <functional>
#include <string>

class TStream;

// What happens to a file already under the name being written.
enum class TExistingFile {
  efReplace,  // it is replaced
  efKeep,     // it stays, and the write fails
};

// Writes FileName with Write. The bytes go to a temporary file with a short
// name of its own in the same folder (so a name near the system's length
// limit still fits) and become FileName only once Write has returned and the
// data is on disk. On any failure the temporary is removed and a file already
// under the name is untouched; Write's own exceptions pass through.
//
// efReplace: an existing file (or the file a symbolic link under the name
// leads to) lends the new one its permission bits and, where the process may
// set them (as root), its owner and group. The new file is a new file: hard
// links to the old one keep the old bytes.
// efKeep: the name is taken in one step that fails when it is in use, so of
// several writers of one free name exactly one succeeds; the others raise
// EFCreateError "Cannot create file "NAME". File exists" (system error
// EEXIST).
//
// Raises EFCreateError "Cannot create file "NAME". REASON" when the temporary
// or the name cannot be made, EWriteError "Stream write error" when the data
// cannot be brought to disk; both carry the system's error.
void WriteFileAtomically(const std::string& FileName, TExistingFile Existing,
                         const std::function<void(TStream&)>& Write);
