// The conversion driver: one input file to one output, as the desktop
// program's one-pass command does it (load into a TLuDIB, set its method and
// mask colour, write its PixelFormat, save), plus what a command line needs
// around it: refusing to replace files it must not, the --fallback for
// encodings that do not pay, and an output that appears only when complete.
#pragma once

#include <set>
#include <string>

#include "cli/Files.h"
#include "cli/Options.h"
#include "toolkit/core/Exception.h"

class TConsole;

// An output the converter will not write; the message says why.
PALETTRA_DECLARE_EXCEPTION(EOutputRefused, Exception);

class TConverter {
 public:
  // Options and Console must outlive the converter.
  TConverter(const TOptions& Options, TConsole& Console);

  // Converts Input ("-": standard input) to Output ("-": standard output).
  // On success the output holds the converted image in the asked format (or,
  // with --fallback, uncompressed at the same depth); on failure it raises
  // with the library's message and the output is untouched: no file is
  // written, no temporary is left behind, an existing file stays as it was.
  //
  // Refused before anything is read (EOutputRefused): an output that exists
  // (unless --force), that is a folder, that is the input itself (even with
  // --force), that this converter already wrote in this run, or standard
  // output on a terminal.
  void Convert(const std::string& Input, const std::string& Output);

 private:
  void CheckOutput(const std::string& Input, const std::string& Output) const;

  const TOptions& FOptions;
  TConsole& FConsole;
  std::set<TFileId> FWritten;  // outputs written by this run
};
