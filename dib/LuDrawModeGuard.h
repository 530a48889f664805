// Sets a TLuDIB's drawing mode for a scope and puts the old one back on every
// way out, failures included.
#pragma once

#include "palettra/LuDIB.h"

class TLuDrawModeGuard {
 public:
  TLuDrawModeGuard(TLuDIB& DIB, TLuDrawMode Temporary) : FDIB(DIB), FSaved(DIB.DrawMode) { DIB.DrawMode = Temporary; }
  ~TLuDrawModeGuard() { FDIB.DrawMode = FSaved; }
  TLuDrawModeGuard(const TLuDrawModeGuard&) = delete;
  TLuDrawModeGuard& operator=(const TLuDrawModeGuard&) = delete;

 private:
  TLuDIB& FDIB;
  TLuDrawMode FSaved;
};
