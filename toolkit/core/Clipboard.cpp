/*
 * TClipboard keeps a list of entries, each pairing a format with a global block or a GDI object
 * that the clipboard then owns and frees on replacement, Clear or destruction. Open and Close nest
 * by count, and the first addition within an outermost open clears all earlier entries; additions
 * made under the same open therefore keep one another. TOpenClipboard scopes each operation.
 * Clipboard() gives one process-wide instance.
 */
#include "toolkit/core/Clipboard.h"

#include <algorithm>

#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/GdiObject.h"
#include "toolkit/core/GlobalMemory.h"

namespace {

// Opens for the duration of one operation, closing on every path out.
class TOpenClipboard {
 public:
  explicit TOpenClipboard(TClipboard& Clipboard) : FClipboard(Clipboard) { FClipboard.Open(); }
  ~TOpenClipboard() { FClipboard.Close(); }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;

 private:
  TClipboard& FClipboard;
};

}  // namespace

TClipboard::~TClipboard() { Clear(); }

void TClipboard::Open() {
  // Only the outermost Open re-arms the clearing.
  if (FOpenRefCount++ == 0) FEmptied = false;
}

void TClipboard::Close() {
  // A Close at count zero is ignored.
  if (FOpenRefCount > 0) --FOpenRefCount;
}

void TClipboard::Release(TEntry& Entry) {
  if (Entry.Block != nullptr) GlobalFree(Entry.Block);
  if (Entry.Object != nullptr) DeleteObject(Entry.Object);
  Entry.Block = nullptr;
  Entry.Object = nullptr;
}

void TClipboard::Clear() {
  for (auto& entry : FEntries) Release(entry);
  FEntries.clear();
}

void TClipboard::Adding() {
  // Store always opens first, so a lone SetAsHandle replaces the whole content.
  if (FOpenRefCount > 0 && !FEmptied) {
    Clear();
    FEmptied = true;
  }
}

const TClipboard::TEntry* TClipboard::Find(WORD Format) const {
  const auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Format == Format; });
  return it == FEntries.end() ? nullptr : &*it;
}

bool TClipboard::HasFormat(WORD Format) const { return Find(Format) != nullptr; }

HGLOBAL TClipboard::GetAsHandle(WORD Format) const {
  const TEntry* entry = Find(Format);
  return entry != nullptr ? entry->Block : nullptr;
}

HGDIOBJ TClipboard::GetAsGdiObject(WORD Format) const {
  const TEntry* entry = Find(Format);
  return entry != nullptr ? entry->Object : nullptr;
}

void TClipboard::Store(WORD Format, HGLOBAL Block, HGDIOBJ Object) {
  TOpenClipboard open(*this);
  Adding();
  for (auto& entry : FEntries)
    if (entry.Format == Format) {
      Release(entry);
      entry.Block = Block;
      entry.Object = Object;
      return;
    }
  try {
    FEntries.push_back(TEntry{Format, Block, Object});
  } catch (...) {
    TEntry orphan{Format, Block, Object};
    Release(orphan);
    throw;
  }
}

void TClipboard::SetAsHandle(WORD Format, HGLOBAL Value) { Store(Format, Value, nullptr); }

void TClipboard::SetAsHandle(WORD Format, HGDIOBJ Value) { Store(Format, nullptr, Value); }

void TClipboard::Assign(TPersistent* Source) {
  // A picture is unwrapped to its graphic.
  if (auto* picture = dynamic_cast<TPicture*>(Source)) Source = picture->Graphic();
  auto* graphic = dynamic_cast<TGraphic*>(Source);
  if (graphic == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  WORD format = 0;
  HGLOBAL data = nullptr;
  HPALETTE palette = nullptr;
  graphic->SaveToClipboardFormat(format, data, palette);
  // The open spans both stores, so the palette entry does not clear the data entry just added.
  TOpenClipboard open(*this);
  SetAsHandle(format, data);
  if (palette != nullptr) SetAsHandle(CF_PALETTE, static_cast<HGDIOBJ>(palette));
}

void TClipboard::AssignTo(TPersistent* Dest) {
  auto* picture = dynamic_cast<TPicture*>(Dest);
  if (picture == nullptr) {
    TPersistent::AssignTo(Dest);
    return;
  }
  TOpenClipboard open(*this);
  for (const auto& entry : FEntries) {
    // The first entry in insertion order that has a block whose format maps to a graphic class
    // wins; entries holding only GDI objects are skipped.
    if (entry.Block == nullptr || TPicture::ClipboardFormatClass(entry.Format) == nullptr) continue;
    picture->LoadFromClipboardFormat(entry.Format, entry.Block,
                                     dynamic_cast<HPALETTE>(GetAsGdiObject(CF_PALETTE)));
    return;
  }
  throw EInvalidGraphic("Unsupported clipboard format");
}

TClipboard* Clipboard() {
  // The instance is made on the first call.
  static TClipboard clipboard;
  return &clipboard;
}
