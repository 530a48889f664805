// The conversion driver: one input file to one output through
// ConvertLoadedImage (LuConversion.h), as the desktop program converts, plus
// what a command line needs around it: refusing to replace files it must not, the --fallback for
// encodings that do not pay, and an output that appears only when complete.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "cli/FileMessages.h"
#include "cli/Files.h"
#include "cli/Info.h"
#include "cli/Options.h"
#include "palettra/toolkit/core/Exception.h"

// An output the converter will not write; the message says why.
PALETTRA_DECLARE_EXCEPTION(EOutputRefused, Exception);

class TConverter {
 public:
  // Options must outlive the converter.
  explicit TConverter(const TOptions& Options);

  // Converts Input ("-": standard input) to Output ("-": standard output),
  // saying what there is to say about it to Messages. Several threads may
  // convert different files at once; files that share a name must be
  // converted one after the other (in the order a sequential run would).
  // Encoded, when given, is called once the image's bytes have been handed
  // to the output and only bringing them to disk remains.
  //
  // On success the output holds the converted image in the asked format (or,
  // with --fallback, uncompressed at the same depth); on failure it raises
  // EFileFailed and the output is untouched: no file is written, no
  // temporary is left behind, an existing file stays as it was. The failure
  // names the input, or the output when writing it failed, and carries the
  // library's message with the system's reason (see FailureMessage).
  //
  // Refused before anything is read: an output that exists (unless --force),
  // that is a folder, a device, a FIFO or anything else but a regular file,
  // that is the input itself (even with --force), that this converter
  // already wrote in this run, or standard output on a terminal. An output
  // name that another process takes while the image is converted is refused
  // as existing (unless --force), never replaced.
  void Convert(const std::string& Input, const std::string& Output, TFileMessages& Messages,
               const std::function<void()>& Encoded = {});

 private:
  void CheckOutput(const std::string& Input, const std::string& Output) const;
  bool AlreadyWritten(const TFileId& Id) const;
  // The conversion itself, raising the library's exceptions and
  // EOutputRefused. Sets Writing once the output is being written and Facts
  // once the input's header has been read.
  void Run(const std::string& Input, const std::string& Output, TFileMessages& Messages,
           const std::function<void()>& Encoded, bool& Writing, TLuBmpFacts& Facts);

  const TOptions& FOptions;
  mutable std::mutex FWrittenLock;
  std::set<TFileId> FWritten;  // outputs written by this run
};
