// The clipboard commands against another owner of the system clipboard.
// The offscreen platform keeps its clipboard inside the process (a second
// process sees an empty one), so the other owner is a second QMimeData set
// by the test, as another program's would be: the window must read what
// that owner offers, and never its own earlier copy.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>

#include "app/ClipboardPicture.h"
#include "components/ImgAspct.h"
#include "palettra/LuDIB.h"
#include "tests/qt/support/AppFixture.h"
#include "toolkit/core/GlobalMemory.h"
#include "toolkit/core/Stream.h"
#include "toolkit/qt/CanvasSurface.h"
#include "toolkit/qt/MenuRows.h"

using app_testing::TAppFixture;

namespace {

// Copies the vector's bytes into a QByteArray of the same length; an empty vector gives an empty
// array, which pasteTakesAnotherOwnersPicture reads as the row that offers a Qt image instead of
// bytes.
QByteArray AsBytes(const std::vector<uint8_t>& Bytes) {
  return QByteArray(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size()));
}

// The BMP file as the library writes it. Copy must put exactly these bytes on the clipboard, and a
// paste of them must give a source that saves to the same bytes again.
QByteArray Saved(TLuDIB& Dib) {
  TMemoryStream stream;
  Dib.SaveToStream(&stream);
  return AsBytes(stream.Bytes());
}

// The packed DIB that the library's clipboard export puts in a global memory block. Its bytes are
// copied into the QByteArray while the block is locked and before GlobalFree releases it, so the
// result does not point into freed memory. The format and palette outputs are not used.
QByteArray PackedDIB(TLuDIB& Dib) {
  WORD format = 0;
  HGLOBAL block = nullptr;
  HPALETTE palette = nullptr;
  Dib.SaveToClipboardFormat(format, block, palette);
  const TGlobalLock lock(block);
  const QByteArray bytes(reinterpret_cast<const char*>(lock.Memory()), qsizetype(lock.Size()));
  GlobalFree(block);
  return bytes;
}

// Loads File into a new TLuDIB on the heap, so the caller can hold it while PackedDIB exports it.
std::unique_ptr<TLuDIB> Loaded(const std::vector<uint8_t>& File) {
  auto dib = std::make_unique<TLuDIB>();
  TMemoryStream stream(File);
  dib->LoadFromStream(&stream);
  return dib;
}

// Another program taking the clipboard.
void OfferOnClipboard(const QString& Type, const QByteArray& Bytes) {
  // setMimeData hands the QMimeData to the clipboard, which owns and later deletes it, so it is
  // created with new and not deleted here. Whatever the clipboard held before, the window's own
  // copy included, is replaced.
  auto* data = new QMimeData;
  data->setData(Type, Bytes);
  QGuiApplication::clipboard()->setMimeData(data);
}

// The window is activated and the test waits until it is active, because the Ctrl shortcut only
// reaches the window's menu actions once it has focus. A failing QVERIFY returns from this helper
// only, and the calling test then goes on.
void PressInWindow(TMainForm& Form, Qt::Key Key) {
  Form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&Form));
  QTest::keyClick(&Form, Key, Qt::ControlModifier);
}

// Reads a little-endian 32-bit value, as BMP headers store them, from the bytes at Offset+3 down
// to Offset. For example, 28 00 00 00 gives 40. Offset+3 must lie inside Bytes: nothing checks it.
uint32_t U32At(const QByteArray& Bytes, int Offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(Bytes[Offset + i]);
  return v;
}

}  // namespace

// Each private slot is one test function. A slot ending in _data adds the rows that QFETCH reads
// in the slot of the same name without that suffix.
class ClipboardTest : public QObject {
  Q_OBJECT

 private slots:
  void editMenuHoldsPasteAndCopyWithTheirShortcuts() {
    TAppFixture app;
    QMenu* edit = app.Form->mnuEdit;
    QCOMPARE(edit->title(), app_testing::Tr("編集(&E)", "&Edit"));
    // The Edit menu is the third entry of the menu rows, after the two commands.
    QCOMPARE(app.Form->MainMenu1->Entries().at(2), edit->menuAction());
    const QList<QAction*> items = edit->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), app_testing::Tr("貼り付け(&P)", "&Paste"));
    QCOMPARE(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
    QCOMPARE(items[1]->text(), app_testing::Tr("コピー(&C)", "&Copy"));
    QCOMPARE(items[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  }

  // Out: a BMP file whose bytes after the file header are the packed DIB of
  // a clipboard block, and an image with the result's pixels (checked
  // against Qt's own BMP reader on the same bytes).
  void copyOffersTheResultAsBmpAndAsImage() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
    // An 8-bit target makes the result a paletted image, so the colour table and the pixel offset
    // below can be checked.
    TAppFixture::Choose(f.Box1, lpf8Bit);
    // Another owner's text is on the clipboard before the copy. hasText being false afterwards
    // shows the copy replaced the whole offer, not just added a picture to it.
    OfferOnClipboard(QStringLiteral("text/plain"), "earlier");

    PressInWindow(f, Qt::Key_C);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data != nullptr);
    QVERIFY(!data->hasText());
    const QByteArray bmp = data->data(QStringLiteral("image/bmp"));
    QCOMPARE(bmp, Saved(*f.ResultDIB()));
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    // Offset 2 of the file header holds the file size, which must equal the whole offered length.
    QCOMPARE(U32At(bmp, 2), uint32_t(bmp.size()));
    // Offset 14 starts the info header, whose first field is its own size, 40 bytes.
    QCOMPARE(U32At(bmp, 14), uint32_t(40));
    // The colour count (biClrUsed) sits 32 bytes into the info header. More than 16 entries and at
    // most 256 fit an 8-bit table.
    const uint32_t colours = U32At(bmp, 14 + 32);
    QVERIFY(colours > 16 && colours <= 256);
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per
    // colour entry. For example, 200 colours put them at 14 + 40 + 800 = 854.
    QCOMPARE(U32At(bmp, 10), 14 + 40 + 4 * colours);
    // Everything after the file header is byte for byte the packed DIB of a clipboard block.
    QCOMPARE(bmp.mid(14), PackedDIB(*f.ResultDIB()));

    QVERIFY(data->hasImage());
    // Both images are converted to RGB32, so the comparison looks at pixels only and ignores
    // whatever storage formats Qt chose.
    const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB32);
    const QImage reference = QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(40, 30));
    QCOMPARE(image, reference);
    QVERIFY(app.Ui.Messages.empty());
  }

  // In: what another owner offers becomes the source, as if opened.
  void pasteTakesAnotherOwnersPicture_data() {
    // Columns: the MIME type offered, its bytes, the format line List1 must then show, and the
    // pixels the source must draw.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QImage>("expected");
    const std::vector<uint8_t> striped = app_testing::StripedEightBit(30, 20);
    // Qt's own BMP reader decodes the striped file, to give the pixels the pasted source must
    // match.
    const QImage stripes = QImage::fromData(AsBytes(striped), "BMP");
    const std::unique_ptr<TLuDIB> dib = Loaded(striped);
    QTest::newRow("BMP file") << "image/bmp" << AsBytes(striped) << app_testing::Tr("非圧縮  8 bpp", "8 bpp") << stripes;
    // The same striped picture under image/bmp, but without the 14-byte file header, as a packed
    // DIB.
    QTest::newRow("packed DIB without file header")
        << "image/bmp" << PackedDIB(*dib) << app_testing::Tr("非圧縮  8 bpp", "8 bpp") << stripes;
    // The PNG row's picture is set pixel by pixel and encoded by Qt into memory through a QBuffer.
    QImage picture(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) picture.setPixel(x, y, app_testing::BlockyColourAt(x, y, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTest::newRow("PNG") << "image/png" << png << app_testing::Tr("非圧縮  24 bpp(True Color)", "24 bpp (True Color)") << picture;
    // Empty bytes mark this row: the test body offers the picture as image data instead of bytes
    // under a type.
    QTest::newRow("Qt image only") << "application/x-qt-image" << QByteArray() << app_testing::Tr("非圧縮  24 bpp(True Color)", "24 bpp (True Color)")
                                   << picture;
  }
  void pasteTakesAnotherOwnersPicture() {
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(QImage, expected);
    TAppFixture app;
    TMainForm& f = *app.Form;
    // For the image-only row a QMimeData carrying just the QImage is set, because OfferOnClipboard
    // can only offer raw bytes under a type.
    if (bytes.isEmpty()) {
      auto* data = new QMimeData;
      data->setImageData(expected);
      QGuiApplication::clipboard()->setMimeData(data);
    } else {
      OfferOnClipboard(type, bytes);
    }

    PressInWindow(f, Qt::Key_V);

    QVERIFY(app.Ui.Messages.empty());
    // After a paste the caption names the clipboard where an open names the file.
    QCOMPARE(f.windowTitle(), app_testing::Tr("Palettra [クリップボード]", "Palettra [Clipboard]"));
    // The 8-bit rows report 8 bpp; the PNG and the plain image report 24 bpp.
    QCOMPARE(f.List1->item(0)->text(), format);
    QCOMPARE(f.Image1->Picture()->Width(), 30);
    // The result is 24-bit, the target the window starts with (see startsWithNothingLoaded).
    QCOMPARE(f.ResultDIB()->GetPixelFormat(), lpf24Bit);
    QCOMPARE(f.Image2->Picture()->Width(), 30);
    // The source is drawn onto a 30 x 20 surface and compared pixel for pixel with the expected
    // picture.
    TCanvasSurface surface(30, 20);
    surface.Canvas()->Draw(0, 0, f.SourceDIB());
    QCOMPARE(surface.Snapshot(), expected.convertToFormat(QImage::Format_RGB32));
  }

  // Our own copy does not linger: once another owner has taken the
  // clipboard, a paste reads what that owner offers.
  void pasteWithoutAPictureIsReportedAndChangesNothing_data() {
    // Columns: the type offered (empty means the clipboard is cleared), its bytes, and the first
    // line of the one message expected.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString none = app_testing::Tr("クリップボードに画像がありません", "The clipboard holds no picture.");
    const QString unreadable = app_testing::Tr("クリップボードの画像の読込に失敗しました", "Could not read the picture on the clipboard.");
    QTest::newRow("text") << "text/plain" << QByteArray("not a picture") << none;
    QTest::newRow("emptied") << QString() << QByteArray() << none;
    // 20 bytes hold the 14-byte file header and only the start of the info header.
    QTest::newRow("BMP cut after its file header") << "image/bmp" << AsBytes(app_testing::StripedEightBit(8, 8)).left(20)
                                                   << unreadable;
    // The 8-byte PNG signature with no chunks after it.
    QTest::newRow("PNG signature, then nothing") << "image/png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << unreadable;
    // A few bytes declaring 400 M pixels are refused by their size, as a file is.
    const QString tooLarge = app_testing::Tr(
        "画像が大きすぎるためクリップボードの画像の読込を中止しました（20,000×20,000ﾋﾟｸｾﾙ、上限268,435,456ﾋﾟｸｾﾙ）",
        "The picture is too large; reading the clipboard was stopped (20,000 × 20,000 pixels, the limit is "
        "268,435,456 pixels).");
    // A small run-length file whose header declares 20,000 x 20,000 pixels. That is 400,000,000
    // pixels, more than the stated limit of 268,435,456, so it is refused by its size before any
    // pixels are decoded.
    const QByteArray huge = AsBytes(app_testing::TinyRle8(20000, 20000));
    QTest::newRow("BMP file over the ceiling") << "image/bmp" << huge << tooLarge;
    // Dropping the 14-byte file header gives the packed-DIB form of the same oversized picture.
    QTest::newRow("packed DIB over the ceiling") << "image/bmp" << huge.mid(14) << tooLarge;
  }
  void pasteWithoutAPictureIsReportedAndChangesNothing() {
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TAppFixture app;
    TMainForm& f = *app.Form;
    const std::string path = app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30));
    app.Open(path);
    // The window copies first, so its own result is on the clipboard. The owner set next then
    // replaces it, and the paste must report that owner's offer, not fall back to the window's
    // copy.
    f.mnuCopy->trigger();
    // The source pointer is kept to show that a refused paste leaves the same DIB object in place.
    TLuDIB* source = f.SourceDIB();
    if (type.isEmpty())
      QGuiApplication::clipboard()->clear();
    else
      OfferOnClipboard(type, bytes);

    PressInWindow(f, Qt::Key_V);

    QCOMPARE(app.Ui.Messages.size(), size_t(1));
    // A picture that cannot be read has the reader's reason on a line below.
    const QString text = QString::fromStdString(app.Ui.Messages[0].Text);
    QCOMPARE(text.section('\n', 0, 0), message);
    // A second line, holding the reader's reason, appears exactly for the unreadable rows. The "no
    // picture" and "too large" messages do not start with the read-failure words, so they stay on
    // one line.
    QCOMPARE(text.contains('\n'), message.startsWith(app_testing::Tr("クリップボードの画像の読込", "Could not read")));
    QVERIFY(app.Ui.Messages[0].Type == TMsgDlgType::mtError);
    // Exactly one beep is recorded, with the value shown.
    QCOMPARE(app.Ui.Beeps, std::vector<UINT>{0x10});
    // The caption still names the opened file, so nothing of the paste took hold.
    QCOMPARE(f.windowTitle(), QStringLiteral("Palettra [") + QString::fromStdString(path) + "]");
    QCOMPARE(f.SourceDIB(), source);
    QCOMPARE(f.Image1->Picture()->Width(), 40);
  }

  void copiedResultPastesBackAsTheSource() {
    TAppFixture app;
    TMainForm& f = *app.Form;
    app.Open(app.Write("photo.bmp", app_testing::BlockyTrueColour(40, 30)));
    // A 4-bit run-length target: the round trip must keep the compression as well as the pixels.
    TAppFixture::Choose(f.Box1, lpf4BitRLE);
    // The result's BMP bytes are saved before the copy, to compare with the source after the
    // paste.
    const QByteArray copied = Saved(*f.ResultDIB());
    f.mnuCopy->trigger();
    f.mnuPaste->trigger();
    QVERIFY(app.Ui.Messages.empty());
    QCOMPARE(f.List1->item(0)->text(), app_testing::Tr("RLE圧縮  4 bpp", "4 bpp RLE"));
    // The pasted source saves to the same bytes as the copied result, so copy and paste together
    // lose nothing.
    QCOMPARE(Saved(*f.SourceDIB()), copied);
  }
};

PALETTRA_APP_TEST_MAIN(ClipboardTest)
#include "app_clipboard_test.moc"
