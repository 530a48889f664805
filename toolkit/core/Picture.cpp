/*
 * Holds one owned graphic for a picture and keeps process-wide registries that map file extensions
 * and clipboard formats to graphic classes. Loading picks a class from a registry, creates a fresh
 * graphic, loads it and only then replaces the current one through TakeGraphic, which also wires
 * the graphic's change and progress events to the picture. Assigning copies the source's graphic
 * instead of sharing it.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "palettra/toolkit/core/Exception.h"
#include "palettra/toolkit/core/Graphic.h"

namespace {

struct TFileFormat {
  std::string Extension;  // lower case, without the period
  std::string Description;
  TGraphicClass GraphicClass;
};

struct TClipboardFormat {
  WORD Format;
  TGraphicClass GraphicClass;
};

std::vector<TFileFormat>& FileFormats() {
  // A function-local static is built on first use, so registration from other static initialisers
  // finds it ready.
  static std::vector<TFileFormat> formats;
  return formats;
}

std::vector<TClipboardFormat>& ClipboardFormats() {
  static std::vector<TClipboardFormat> formats;
  return formats;
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExtensionOf(const std::string& FileName) {
  const auto slash = FileName.find_last_of('/');
  const auto dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a directory: dir.v2/readme gives an empty extension,
  // while photo.tar.JPG gives JPG.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return FileName.substr(dot + 1);
}

}  // namespace

TPicture::~TPicture() = default;

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

void TPicture::TakeGraphic(TGraphic* NewGraphic) {
  FGraphic.reset(NewGraphic);
  if (FGraphic) {
    // Edits made to the graphic itself reach the picture's OnChange through this hook.
    FGraphic->OnChange = [this](TObject* Sender) { Changed(Sender); };
    FGraphic->OnProgress = [this](TObject* Sender, TProgressStage Stage, BYTE Percent, bool Redraw, const TRect& R,
                                  const std::string& Msg) {
      if (OnProgress) OnProgress(Sender, Stage, Percent, Redraw, R, Msg);
    };
  }
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == nullptr) {
    TakeGraphic(nullptr);
    Changed(this);
    return;
  }
  // The copy is made with the value's own class and held in a unique_ptr, so if Assign throws it
  // is freed and the current graphic stays; the caller keeps ownership of Value.
  std::unique_ptr<TGraphic> copy(Value->ClassType()->Create());
  copy->Assign(Value);
  TakeGraphic(copy.release());
  Changed(this);
}

int32_t TPicture::Width() const { return FGraphic ? FGraphic->GetWidth() : 0; }

int32_t TPicture::Height() const { return FGraphic ? FGraphic->GetHeight() : 0; }

void TPicture::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    SetGraphic(picture->Graphic());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(Source);
  }
}

void TPicture::AssignTo(TPersistent* Dest) {
  // Only a graphic destination can take the picture's contents, and only while the picture holds a
  // graphic; anything else falls to the base, which throws.
  if (auto* graphic = dynamic_cast<TGraphic*>(Dest); graphic != nullptr && FGraphic) {
    graphic->Assign(FGraphic.get());
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TPicture::LoadFromFile(const std::string& FileName) {
  const std::string ext = Lower(ExtensionOf(FileName));
  TGraphicClass cls = FileFormatClass(ext);
  if (cls == nullptr) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> graphic(cls->Create());
  // A failed load throws before TakeGraphic, leaving the current graphic in place.
  graphic->LoadFromFile(FileName);
  TakeGraphic(graphic.release());
  Changed(this);
}

void TPicture::SaveToFile(const std::string& FileName) {
  // With no graphic, nothing is written.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette) {
  TGraphicClass cls = ClipboardFormatClass(AFormat);
  if (cls == nullptr) throw EInvalidGraphic("Unsupported clipboard format");
  std::unique_ptr<TGraphic> graphic(cls->Create());
  graphic->LoadFromClipboardFormat(AFormat, AData, APalette);
  TakeGraphic(graphic.release());
  Changed(this);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass GraphicClass) {
  auto& formats = FileFormats();
  const std::string ext = Lower(Extension);
  // Registering an extension again replaces its earlier entry, so each lower-case extension
  // appears at most once.
  std::erase_if(formats, [&](const TFileFormat& f) { return f.Extension == ext; });
  formats.push_back({ext, Description, GraphicClass});
}

void TPicture::RegisterClipboardFormat(WORD AFormat, TGraphicClass GraphicClass) {
  auto& formats = ClipboardFormats();
  std::erase_if(formats, [&](const TClipboardFormat& f) { return f.Format == AFormat; });
  formats.push_back({AFormat, GraphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass GraphicClass) {
  std::erase_if(FileFormats(), [&](const TFileFormat& f) { return f.GraphicClass == GraphicClass; });
  std::erase_if(ClipboardFormats(), [&](const TClipboardFormat& f) { return f.GraphicClass == GraphicClass; });
}

TGraphicClass TPicture::FileFormatClass(const std::string& Extension) {
  const std::string ext = Lower(Extension);
  for (const auto& f : FileFormats())
    if (f.Extension == ext) return f.GraphicClass;
  return nullptr;
}

TGraphicClass TPicture::ClipboardFormatClass(WORD AFormat) {
  for (const auto& f : ClipboardFormats())
    if (f.Format == AFormat) return f.GraphicClass;
  return nullptr;
}

std::string TPicture::FileFormatDescription(const std::string& Extension) {
  const std::string ext = Lower(Extension);
  for (const auto& f : FileFormats())
    if (f.Extension == ext) return f.Description;
  return "";
}
