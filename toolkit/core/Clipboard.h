// The in-process clipboard: one set of data handles, one per format, owned by
// the clipboard. Memory formats hold global blocks; CF_BITMAP and CF_PALETTE
// hold GDI objects. The desktop program bridges it to the system clipboard.
#pragma once

#include <string>
#include <vector>

#include "palettra/toolkit/core/Graphic.h"
#include "palettra/toolkit/core/WinTypes.h"

class TClipboard : public TPersistent {
 public:
  TClipboard() = default;
  ~TClipboard() override;
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;

  // Opens are counted; the first data set after the outermost Open replaces
  // everything the clipboard held, later ones within the same Open add
  // formats beside it. Every operation opens and closes for itself as well.
  void Open();
  void Close();
  // Frees every handle held.
  void Clear();
  bool HasFormat(WORD Format) const;

  // The block of a memory format, nullptr when the clipboard holds none. The
  // block stays the clipboard's.
  HGLOBAL GetAsHandle(WORD Format) const;
  // The object of CF_BITMAP or CF_PALETTE, nullptr when none; it stays the
  // clipboard's.
  HGDIOBJ GetAsGdiObject(WORD Format) const;
  // Hands a block or an object to the clipboard, which frees it when the
  // format is replaced or the clipboard cleared.
  void SetAsHandle(WORD Format, HGLOBAL Value);
  void SetAsHandle(WORD Format, HGDIOBJ Value);

  // Puts a graphic (or the graphic of a picture) on the clipboard in the
  // format it saves to, with its palette when it gives one.
  void Assign(TPersistent* Source) override;
  // Pastes into a picture the first held format a graphic class is
  // registered for.
  void AssignTo(TPersistent* Dest) override;
  std::string ClassName() const override { return "TClipboard"; }

 private:
  struct TEntry {
    WORD Format;
    HGLOBAL Block;
    HGDIOBJ Object;
  };
  void Adding();
  void Release(TEntry& Entry);
  void Store(WORD Format, HGLOBAL Block, HGDIOBJ Object);
  const TEntry* Find(WORD Format) const;

  std::vector<TEntry> FEntries;
  int FOpenRefCount = 0;
  bool FEmptied = false;
};

// The process's clipboard.
TClipboard* Clipboard();
