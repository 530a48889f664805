// The main window "Palettra": opens a bitmap file (menu or drop), shows it
// beside a copy converted to the format and method chosen in the two lists,
// previews and saves the copy, and offers a one-pass open-convert-save
// command. It owns the two images for its whole life: SourceDIB, the file as
// read, and ResultDIB, the converted copy.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/PreviewForm.h"
#include "app/SaveTarget.h"
#include "palettra/LuPicture.h"
#include "palettra/LuConversion.h"
#include "palettra/toolkit/core/Graphic.h"
#include "toolkit/qt/FileDialog.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class TFileDrop;
class TImageAspect;
class TLuDIB;
class TMenuRows;
class TWinPlace;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and its controls, hooks the drop target, then runs
  // FormCreate: nothing loaded, 24 bpp and "Normal" chosen.
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // The handlers. Each runs as the window's commands run it; the ones bound
  // to controls report an escaping exception through the default error
  // report. None runs while a conversion is under way, nor after FormClose.
  void FormCreate();
  void FormShow();
  // Frees SourceDIB, then ResultDIB, then stores the window placement.
  void FormClose();
  void MenuItem1Click();
  // Opens a file, converts it as chosen and offers to save the result as a
  // bitmap (".bmp" forced). Whether the save is confirmed or cancelled, the
  // file is then the window's source and result, as after opening it; a
  // file that cannot be read changes nothing.
  void mnuOpenSaveClick();
  // The clipboard's picture becomes the source, as if opened, with the
  // caption "Palettra [クリップボード]"; a clipboard without a picture, or
  // with one that cannot be read, is reported and changes nothing.
  void mnuPasteClick();
  // ResultDIB, as the save button would write it, onto the clipboard.
  // Save, preview and copy are greyed out until a picture is converted.
  void mnuCopyClick();
  // Keeps the dithering choice in the settings and converts again with it;
  // both the display and the one-pass command dither while it is checked.
  void mnuDitherClick();
  // Stops the conversion under way at its next progress step; the source,
  // the result and the choices shown stay as they were. True when a
  // conversion is being stopped. Closing the window during a conversion
  // cancels it and then closes.
  bool CancelClick();
  // Takes the names and returns; the files are read once the drop event
  // has returned (OpenDropped).
  void FileDrop1FileDrop(TObject* Sender, int32_t Num, const std::vector<std::string>& Files, int32_t X, int32_t Y);
  void Box1Change();
  void Box2Change();
  void BitBtn1Click();
  void SpeedButton1Click();
  void ConvertProgress(TObject* Sender, TProgressStage Stage, BYTE PercentDone, bool RedrawNow, const TRect& R,
                       const std::string& Msg);
  // Converts a fresh copy of SourceDIB to the chosen format and method into
  // ResultDIB and shows it in Image2; does nothing while nothing is loaded
  // (SourceDIB 1 pixel wide). A compression that does not pay is reported,
  // Box1 goes back to the source's format, and ResultDIB, Image2 and the
  // preview hold the source in that format.
  void Speed();

  TLuDIB* SourceDIB() const { return FSourceDIB.get(); }
  TLuDIB* ResultDIB() const { return FResultDIB.get(); }
  // The preview window, null until the preview button is first pressed;
  // from then on it shows every new result.
  TForm1* Form1() const { return FForm1; }
  // True while a conversion for display runs (its progress lets events in).
  bool Converting() const { return FConverting; }

  QFrame* Bevel4;
  QFrame* Bevel3;
  TImageAspect* Image2;
  QFrame* Bevel1;
  TImageAspect* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QFrame* Bevel2;
  QLabel* Label3;
  QToolButton* SpeedButton1;
  QLabel* Label6;
  QLabel* Label7;
  QListWidget* List1;
  QComboBox* Box1;
  QComboBox* Box2;
  QPushButton* BitBtn1;
  QFrame* Panel1;
  QLabel* Label4;
  QLabel* Label5;
  QProgressBar* PB;
  // Beside the bar while a conversion runs; it, or Esc (mnuCancel, enabled
  // only then), stops it.
  QPushButton* CancelButton;
  QAction* mnuCancel;
  // The menu bar, in one or two rows (menuBar() is not it).
  TMenuRows* MainMenu1;
  QAction* MenuItem1;
  QAction* mnuOpenSave;
  QMenu* mnuEdit;
  QAction* mnuPaste;
  QAction* mnuCopy;
  QMenu* mnuOptions;
  QAction* mnuDither;
  TOpenDialog OPDialog;
  TSaveDialog SaveDialog;
  TFileDrop* FileDrop1;
  TWinPlace* WinPlace1;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  // What the lists and the Dithering item say.
  struct TChoice {
    int Format;
    int Method;
    bool Dither;
  };
  TChoice CurrentChoice() const;
  void ShowChoice(const TChoice& Choice);

  void CreateControls();
  void CreateMenu();
  void CreateComponents();
  // Source, read from a file or the clipboard named Name (stored as Format),
  // becomes SourceDIB: Image1, the format line and the caption show it.
  // Alpha, when given, is the same picture with its transparency kept.
  void AdoptSource(std::unique_ptr<TLuDIB> Source, TLuPictureFormat Format, const std::string& Name,
                   std::unique_ptr<TLuDIB> Alpha = nullptr);
  // Converts Source as chosen, then adopts it and shows the result; a source
  // 1 pixel wide is adopted unconverted, the previous result kept.
  void Load(std::unique_ptr<TLuDIB> Source, TLuPictureFormat Format, const std::string& Name,
            std::unique_ptr<TLuDIB> Alpha = nullptr);
  // The conversion the two lists and the Dithering item choose.
  TLuConversion ChosenConversion() const;
  // A copy of Source converted as chosen, with the progress panel. A
  // compression that does not pay is reported, Box1 goes back to the
  // source's format and the copy keeps that format. Any other failure is
  // reported and gives nullptr, as does Cancel; the lists then go back to
  // the choice of the result shown.
  std::unique_ptr<TLuDIB> Convert(TLuDIB& Source);
  // Result becomes ResultDIB, shown in Image2 and in the preview window
  // when there is one; save, preview and copy become available.
  void ShowResult(std::unique_ptr<TLuDIB> Result);
  // Writes ResultDIB as FileName in Format; a failure is reported. A PNG of
  // a 4- or 8-bit result whose source has transparency is converted from
  // that source with the same choices, so the file keeps the transparency
  // (the panes and bitmaps show it over white, as always).
  void SaveResult(const std::string& FileName, TSaveFormat Format);
  // Save, preview and copy: they need a result.
  void EnableResultCommands(bool Enabled);
  // FileName, a picture of any format the library reads, into a new image,
  // with the format it was stored in. An image over the pixel ceiling is
  // reported (its size and the ceiling) and gives nullptr, as does any other
  // failure, reported with the reader's reason.
  // When Alpha is given and the file has transparency, *Alpha receives the
  // picture read again with it kept (32 bits).
  std::unique_ptr<TLuDIB> ReadSource(const std::string& FileName, TLuPictureFormat& Format,
                                     std::unique_ptr<TLuDIB>* Alpha = nullptr);
  // A drop's files: one is opened as from the menu, more are refused.
  void OpenDropped(const std::vector<std::string>& Files);
  // Whether a command may run now: not during a conversion, not once closed.
  bool Ready() const;
  // Runs a handler bound to a control; an exception goes to the default
  // error report instead of unwinding through Qt.
  template <typename F>
  void Guarded(F Handler);

  // The stored dithering choice, off when none is stored.
  bool ReadDitherSetting() const;

  std::unique_ptr<TLuDIB> FSourceDIB;
  TLuPictureFormat FSourceFormat = TLuPictureFormat::Bmp;  // what the source was stored as
  std::unique_ptr<TLuDIB> FResultDIB;
  // The source with its transparency, for PNG saves; null when it has none.
  std::unique_ptr<TLuDIB> FAlphaSource;
  QPointer<TForm1> FForm1;
  bool FConverting = false;
  bool FCancelRequested = false;
  // The type last chosen in the save button's dialog, shown first next time.
  int FSaveType = 1;
  bool FCloseRequested = false;
  // The choice the shown result was made with (or, with nothing loaded, the
  // last one made).
  TChoice FShownChoice{};
};
