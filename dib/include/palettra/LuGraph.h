// TLuGraphic: the library's base for graphics that exchange themselves with
// the clipboard in one format of their own.
#pragma once

#include "palettra/toolkit/core/Graphic.h"
#include "palettra/toolkit/core/WinTypes.h"

class TLuGraphic : public TGraphic {
 public:
  // From the clipboard object: opens the clipboard, hands LoadFromClipboardFormat
  // the data of ClipboardFormat() and the CF_PALETTE palette (either may be
  // missing), and closes the clipboard again, also when loading fails. Any
  // other source goes to the toolkit graphic's Assign.
  void Assign(TPersistent* Source) override;
  // The clipboard format the class exchanges.
  virtual WORD ClipboardFormat() = 0;
  std::string ClassName() const override { return "TLuGraphic"; }
};
