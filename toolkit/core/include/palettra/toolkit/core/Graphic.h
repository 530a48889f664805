// The graphic framework: persistent objects with Assign, the abstract graphic
// with its change and progress events and file operations, and the picture
// container that creates graphics by file extension or clipboard format.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "palettra/toolkit/core/WinTypes.h"

class TStream;
class TCanvas;

class TObject {
 public:
  virtual ~TObject() = default;
  virtual std::string ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
 public:
  // Copies Source into this object; the default asks Source to AssignTo this
  // one and raises EConvertError "Cannot assign a X to a Y." when neither can.
  virtual void Assign(TPersistent* Source);
  virtual void AssignTo(TPersistent* Dest);
  std::string ClassName() const override { return "TPersistent"; }
};

enum class TProgressStage : uint8_t { psStarting = 0, psRunning = 1, psEnding = 2 };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, BYTE PercentDone, bool RedrawNow,
                                          const TRect& R, const std::string& Msg)>;

class TGraphic;
// A graphic class as a value: what the picture container creates for a file
// extension or clipboard format (the virtual constructor).
struct TGraphicClassInfo {
  const char* Name;
  TGraphic* (*Create)();
};
using TGraphicClass = const TGraphicClassInfo*;

class TGraphic : public TPersistent {
 public:
  TGraphic() = default;
  ~TGraphic() override = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  // The virtual operations, in slot order.
  void AssignTo(TPersistent* Dest) override;
  virtual void DefineProperties() {}
  void Assign(TPersistent* Source) override;
  virtual TGraphicClass ClassType() const = 0;  // the virtual constructor's class
  virtual void Changed(TObject* Sender);
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
  virtual bool Equals(TGraphic* Graphic);
  virtual bool GetEmpty() = 0;
  virtual int32_t GetHeight() = 0;
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual bool GetTransparent() { return FTransparent; }
  virtual int32_t GetWidth() = 0;
  virtual void ReadData(TStream* Stream);
  virtual void SetHeight(int32_t Value) = 0;
  virtual void SetPalette(HPALETTE) {}
  virtual void SetTransparent(bool Value);
  virtual void SetWidth(int32_t Value) = 0;
  virtual void WriteData(TStream* Stream);
  // Opens the file and hands the stream to LoadFromStream.
  virtual void LoadFromFile(const std::string& FileName);
  // Writes the image with WriteFileAtomically, replacing an existing file:
  // a failed save never loses the previous file and leaves no temporary
  // behind.
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  virtual void LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette) = 0;
  virtual void SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) = 0;

  std::string ClassName() const override { return "TGraphic"; }

  // Fires OnProgress at once.
  void Progress(TObject* Sender, TProgressStage Stage, BYTE PercentDone, bool RedrawNow, const TRect& R,
                const std::string& Msg);

  int32_t Width() { return GetWidth(); }
  int32_t Height() { return GetHeight(); }
  bool Empty() { return GetEmpty(); }
  HPALETTE Palette() { return GetPalette(); }

  bool Modified = false;
  bool PaletteModified = false;
  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 private:
  bool FTransparent = false;
};

// Holds at most one graphic, which it owns. Assigning a graphic creates a new
// one of the same class and assigns the given one to it.
class TPicture : public TPersistent {
 public:
  TPicture() = default;
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // nullptr empties the picture. Fires OnChange.
  void SetGraphic(TGraphic* Value);
  int32_t Width() const;
  int32_t Height() const;

  void Assign(TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) override;
  std::string ClassName() const override { return "TPicture"; }

  // Creates the graphic class registered for the file's extension (case
  // insensitive) and loads it; EInvalidGraphic "Unknown picture file
  // extension (.ext)" otherwise.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  // Creates the class registered for AFormat; EInvalidGraphic
  // "Unsupported clipboard format" otherwise.
  void LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette);

  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass GraphicClass);
  static void RegisterClipboardFormat(WORD AFormat, TGraphicClass GraphicClass);
  static void UnregisterGraphicClass(TGraphicClass GraphicClass);
  // The registered class, or nullptr.
  static TGraphicClass FileFormatClass(const std::string& Extension);
  static TGraphicClass ClipboardFormatClass(WORD AFormat);
  static std::string FileFormatDescription(const std::string& Extension);

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 private:
  void TakeGraphic(TGraphic* NewGraphic);
  void Changed(TObject* Sender);
  std::unique_ptr<TGraphic> FGraphic;
};
