// Test support for the desktop program: bitmap files written into a
// temporary folder, a main window with recorded dialogs and a fresh registry
// store, and the user's gestures (choosing a list item, answering the file
// dialogs, dropping files). The tests run under the program's own
// application object, so errors reach the real default error report.
#pragma once

#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "tests/qt/support/UiRecorder.h"
#include "tests/support/BmpBuilder.h"
#include "toolkit/qt/Application.h"
#include "toolkit/qt/Language.h"

namespace app_testing {

// The text the program shows in the language the test runs in
// (PALETTRA_LANG): the Japanese source text or its English translation.
inline QString Tr(const char* Japanese, const char* English) {
  return QString::fromUtf8(ProgramUiLanguage() == TUiLanguage::English ? English : Japanese);
}

inline int Stride(int Width, int BitCount) { return ((Width * BitCount + 31) / 32) * 4; }

// A 24-bit picture of 4 x 2 pixel blocks in many colours: enough colours
// that reducing them searches a palette, runs long enough that every RLE
// target pays.
inline std::vector<uint8_t> BlockyTrueColour(int Width, int Height) {
  testing_support::BmpLayout layout;
  layout.Width = Width;
  layout.Height = Height;
  layout.BitCount = 24;
  const int stride = Stride(Width, 24);
  layout.Pixels.assign(size_t(stride) * Height, 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      uint8_t* p = &layout.Pixels[size_t(y) * stride + 3 * x];
      const int bx = x / 4, by = y / 2;
      p[0] = uint8_t(bx * 37 + by * 11);
      p[1] = uint8_t(by * 23);
      p[2] = uint8_t(bx * 9 + by * 5);
    }
  return BuildBmp(layout);
}

// The colour BlockyTrueColour gives the pixel at (X, Y), counted from the
// picture's top-left corner (the file stores the bottom row first).
inline QRgb BlockyColourAt(int X, int Y, int Height) {
  const int bx = X / 4, by = (Height - 1 - Y) / 2;
  return qRgb(uint8_t(bx * 9 + by * 5), uint8_t(by * 23), uint8_t(bx * 37 + by * 11));
}

// An 8-bit picture of random indices into 256 colours: run-length coding
// never pays for it.
inline std::vector<uint8_t> NoisyEightBit(int Width, int Height) {
  testing_support::BmpLayout layout;
  layout.Width = Width;
  layout.Height = Height;
  layout.BitCount = 8;
  layout.ClrUsed = 256;
  layout.Colors = testing_support::RampColors(256);
  const int stride = Stride(Width, 8);
  layout.Pixels.assign(size_t(stride) * Height, 0);
  std::mt19937 rng(7);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) layout.Pixels[size_t(y) * stride + x] = uint8_t(rng());
  return BuildBmp(layout);
}

using testing_support::TinyRle8;

// An 8-bit picture in horizontal stripes of 16 colours.
inline std::vector<uint8_t> StripedEightBit(int Width, int Height) {
  testing_support::BmpLayout layout;
  layout.Width = Width;
  layout.Height = Height;
  layout.BitCount = 8;
  layout.ClrUsed = 16;
  layout.Colors = testing_support::RampColors(16);
  const int stride = Stride(Width, 8);
  layout.Pixels.assign(size_t(stride) * Height, 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) layout.Pixels[size_t(y) * stride + x] = uint8_t((y / 3) % 16);
  return BuildBmp(layout);
}

// A main window as the program makes it, shown, with dialogs recorded,
// file-dialog answers queued, a fresh registry and a folder for files.
class TAppFixture {
 public:
  TAppFixture() : Form(std::make_unique<TMainForm>()) {
    Ui.OnFileDialog = [this](TFileDialogRequest& Request) {
      if (Answers.empty()) return false;
      const auto [answer, type] = Answers.front();
      Answers.pop_front();
      if (answer.empty()) return false;
      Request.FileName = answer;
      if (type != 0) Request.FilterIndex = type;
      return true;
    };
    Form->show();
  }

  // Writes Bytes as the file Name in the temporary folder; returns its path.
  std::string Write(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    const QString path = Dir.filePath(QString::fromStdString(Name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size()));
    return path.toStdString();
  }
  std::string PathOf(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

  // The next file dialogs confirm these names in order, with the type
  // (filter) they showed; "" cancels one.
  void AnswerDialogs(std::initializer_list<std::string> Names) {
    for (const std::string& name : Names) Answers.emplace_back(name, 0);
  }
  // The next file dialog confirms Name with the type Type (1 the first).
  void AnswerDialog(const std::string& Name, int Type) { Answers.emplace_back(Name, Type); }

  // The open command from the menu, confirming Path.
  void Open(const std::string& Path) {
    AnswerDialogs({Path});
    Form->MenuItem1->trigger();
  }

  // The user choosing item Index in a list box.
  static void Choose(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
  }

  // Files dropped on the window, as the desktop delivers them, and what
  // the window does with them once the drop has returned.
  void Drop(const std::vector<std::string>& Paths) {
    DeliverDrop(Paths);
    QCoreApplication::processEvents();
  }

  // Only the drop events; true when the drop was taken.
  bool DeliverDrop(const std::vector<std::string>& Paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : Paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    const QPoint at = Form->centralWidget()->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form.get(), &drop);
    return drop.isAccepted();
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const TMessageRequest& m : Ui.Messages) texts.push_back(m.Text);
    return texts;
  }

  TScopedConfigHome Home;
  TRecordingUserInterface Ui;
  QTemporaryDir Dir;
  std::deque<std::pair<std::string, int>> Answers;
  std::unique_ptr<TMainForm> Form;
};

}  // namespace app_testing

// A test main that runs under the program's own application object (its
// font substitutions, translation and default error report).
#define PALETTRA_APP_TEST_MAIN(TestClass)          \
  int main(int argc, char** argv) {                \
    TApplication app(argc, argv);                  \
    app.SetTitle("Tintfold");                      \
    app.InstallProgramTranslation("palettra");     \
    TestClass test;                                \
    return QTest::qExec(&test, argc, argv);        \
  }
