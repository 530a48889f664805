/*
 * Implements assignment between persistent objects and the behaviour shared by graphics: change
 * and progress notification, equality by serialized bytes, and loading or saving through file
 * streams.
 */
#include "palettra/toolkit/core/Graphic.h"

#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/AtomicFile.h"
#include "toolkit/core/Stream.h"

void TPersistent::Assign(TPersistent* Source) {
  if (Source != nullptr) {
    // Assignment is double-dispatched: the source decides whether it can copy into this object,
    // and the base AssignTo throws, so a pair of classes where neither overrides fails with
    // EConvertError.
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName() + ".");
}

void TPersistent::AssignTo(TPersistent* Dest) {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + (Dest ? Dest->ClassName() : "nil") + ".");
}

void TGraphic::AssignTo(TPersistent* Dest) { TPersistent::AssignTo(Dest); }

void TGraphic::Assign(TPersistent* Source) { TPersistent::Assign(Source); }

void TGraphic::Changed(TObject*) {
  Modified = true;
  if (OnChange) OnChange(this);
}

bool TGraphic::Equals(TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->ClassType() != ClassType()) return false;
  // Two empty graphics are equal and an empty one never equals a filled one; only when both hold
  // data are their serialized bytes compared.
  if (GetEmpty() || Graphic->GetEmpty()) return GetEmpty() == Graphic->GetEmpty();
  TMemoryStream a, b;
  WriteData(&a);
  Graphic->WriteData(&b);
  return a.Bytes() == b.Bytes();
}

void TGraphic::ReadData(TStream* Stream) { LoadFromStream(Stream); }

void TGraphic::WriteData(TStream* Stream) { SaveToStream(Stream); }

void TGraphic::SetTransparent(bool Value) {
  if (Value != FTransparent) {
    FTransparent = Value;
    Changed(this);
  }
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  WriteFileAtomically(FileName, TExistingFile::efReplace, [this](TStream& Stream) { SaveToStream(&Stream); });
}

void TGraphic::Progress(TObject* Sender, TProgressStage Stage, BYTE PercentDone, bool RedrawNow, const TRect& R,
                        const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}
