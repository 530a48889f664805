/*
 * Loads the graphic from the clipboard when the source is a TClipboard and hands every other
 * source to TGraphic::Assign; a scoped session keeps the clipboard open for the whole read.
 */
#include "palettra/LuGraph.h"

#include "toolkit/core/Clipboard.h"
#include "toolkit/core/GdiObject.h"

namespace {

// Opens the clipboard on construction and closes it on destruction, so it is closed even when
// loading throws.
class TClipboardSession {
 public:
  explicit TClipboardSession(TClipboard& Clipboard) : FClipboard(Clipboard) { FClipboard.Open(); }
  ~TClipboardSession() { FClipboard.Close(); }
  TClipboardSession(const TClipboardSession&) = delete;
  TClipboardSession& operator=(const TClipboardSession&) = delete;

 private:
  TClipboard& FClipboard;
};

}  // namespace

void TLuGraphic::Assign(TPersistent* Source) {
  auto* clipboard = dynamic_cast<TClipboard*>(Source);
  if (clipboard == nullptr) {
    TGraphic::Assign(Source);
    return;
  }
  TClipboardSession session(*clipboard);
  const WORD format = ClipboardFormat();
  // The data handle and the palette are both read while the session still holds the clipboard
  // open.
  LoadFromClipboardFormat(format, clipboard->GetAsHandle(format),
                          dynamic_cast<HPALETTE>(clipboard->GetAsGdiObject(CF_PALETTE)));
}
