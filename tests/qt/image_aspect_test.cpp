// TImageAspect: the picture is fitted into the control with 48-bit real
// factors exactly as the worked examples give them, drawn through the
// toolkit's canvas, and only the Picture writer and AutoSize resize the control.
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <memory>

#include "components/ImgAspct.h"
#include "palettra/LuDIB.h"
#include "palettra/toolkit/core/Canvas.h"
#include "tests/support/BmpBuilder.h"
#include "toolkit/core/Stream.h"
#include "toolkit/qt/Component.h"

// Registering TRect as a metatype is what lets the data table declare a TRect column and QFETCH
// read it back.
Q_DECLARE_METATYPE(TRect)

namespace {

// Every rectangle a test graphic was asked to draw into, in order.
std::vector<TRect>& DrawLog() {
  // One log is shared by every TRecordingGraphic and every test; TScene clears it after building
  // the control, so each test counts only the draws it causes.
  static std::vector<TRect> log;
  return log;
}

// A graphic of a given size that records where it is drawn and fills that
// rectangle with red through the canvas.
class TRecordingGraphic : public TGraphic {
 public:
  TRecordingGraphic() = default;
  TRecordingGraphic(int32_t Width, int32_t Height) : FWidth(Width), FHeight(Height) {}

  static TGraphic* Make() { return new TRecordingGraphic(); }
  // The class info pairs the name with Make, which returns an empty 0 x 0 graphic that Assign can
  // then fill from another TRecordingGraphic.
  static constexpr TGraphicClassInfo kClass{"TRecordingGraphic", &TRecordingGraphic::Make};

  // Only another TRecordingGraphic is copied here (its size, then Changed); any other source goes
  // to the base class Assign.
  void Assign(TPersistent* Source) override {
    auto* other = dynamic_cast<TRecordingGraphic*>(Source);
    if (other == nullptr) return TGraphic::Assign(Source);
    FWidth = other->FWidth;
    FHeight = other->FHeight;
    Changed(this);
  }
  TGraphicClass ClassType() const override { return &kClass; }
  void Draw(TCanvas* Canvas, const TRect& Rect) override {
    DrawLog().push_back(Rect);
    Canvas->Brush.Color = clRed;
    Canvas->FillRect(Rect);
  }
  // A graphic with either side 0 counts as empty, yet the zero-width and zero-height rows still
  // expect exactly one Draw call.
  bool GetEmpty() override { return FWidth == 0 || FHeight == 0; }
  int32_t GetHeight() override { return FHeight; }
  int32_t GetWidth() override { return FWidth; }
  void SetHeight(int32_t Value) override { FHeight = Value; }
  void SetWidth(int32_t Value) override { FWidth = Value; }
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}
  void LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) override {}
  void SaveToClipboardFormat(WORD&, HGLOBAL&, HPALETTE&) override {}

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
};

// The parent's fill colour has to differ from the red the graphic paints, so the two pixel checks
// can tell picture from parent.
const QColor kBackground(0, 160, 0);

// A parent with a plain green background holding one picture control at (0, 0).
struct TScene {
  QWidget Parent;
  TImageAspect* Image;
  TScene() {
    Parent.resize(200, 200);
    Parent.setAutoFillBackground(true);
    QPalette palette = Parent.palette();
    palette.setColor(QPalette::Window, kBackground);
    Parent.setPalette(palette);
    Image = new TImageAspect(&Parent);
    Image->setGeometry(0, 0, 113, 113);
    // Creating and placing the control can already paint, so the log is emptied last.
    DrawLog().clear();
  }
  QImage Grab() { return Parent.grab().toImage(); }
  void AssignGraphic(int32_t Width, int32_t Height) {
    TRecordingGraphic graphic(Width, Height);
    // The graphic goes in through Picture()->SetGraphic rather than SetPicture, and the tests
    // expect the control to keep its 113 x 113 size even though AutoSize starts on.
    Image->Picture()->SetGraphic(&graphic);
  }
};

bool IsRed(const QImage& Image, int X, int Y) { return Image.pixelColor(X, Y) == QColor(255, 0, 0); }
bool IsBackground(const QImage& Image, int X, int Y) { return Image.pixelColor(X, Y) == kBackground; }

}  // namespace

class ImageAspectTest : public QObject {
  Q_OBJECT

 private slots:
  void rectangleForA113Control_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<TRect>("expected");
    // 640 x 480 gives a factor of 113/640, a height of 480 x 113/640 = 84.75 truncated to 84, and
    // a top of (113 - 84) / 2 = 14, so the bottom is 98.
    QTest::newRow("640x480 landscape") << 640 << 480 << TRect{0, 14, 113, 98};
    QTest::newRow("480x640 portrait") << 480 << 640 << TRect{14, 0, 98, 113};
    // Enlarging works the same way: the factor is 1.13, the height 56.5 truncated to 56, the top
    // (113 - 56) / 2 = 28 and the bottom 84.
    QTest::newRow("100x50 enlarged") << 100 << 50 << TRect{0, 28, 113, 84};
    // 113/300 kept to 40 bits lies just under the exact value, so 300 x factor truncates to 112
    // rather than 113 (see real48KeepsFortySignificantBits).
    QTest::newRow("300x300 factor rounds down") << 300 << 300 << TRect{0, 0, 113, 112};
    QTest::newRow("226x226 half") << 226 << 226 << TRect{0, 0, 113, 113};
    QTest::newRow("113x113 one to one") << 113 << 113 << TRect{0, 0, 113, 113};
    // With a zero side the expected rectangle has no height and sits at row 56, which is 113 / 2
    // rounded down.
    QTest::newRow("zero width") << 0 << 50 << TRect{0, 56, 113, 56};
    QTest::newRow("zero height") << 50 << 0 << TRect{0, 56, 113, 56};
  }
  void rectangleForA113Control() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(TRect, expected);
    QVERIFY(AspectRect(113, 113, width, height) == expected);

    TScene scene;
    scene.AssignGraphic(width, height);
    QCOMPARE(scene.Image->size(), QSize(113, 113));  // Picture.Graphic never resizes
    const QImage shot = scene.Grab();
    QCOMPARE(DrawLog().size(), size_t(1));
    QVERIFY(DrawLog().back() == expected);
    // The corner checks are skipped for the zero-height rectangles, which cover no pixels.
    if (expected.Bottom > expected.Top) {
      QVERIFY(IsRed(shot, expected.Left, expected.Top));
      QVERIFY(IsRed(shot, expected.Right - 1, expected.Bottom - 1));
    }
    // Nothing is painted around the picture: the parent shows through.
    if (expected.Top > 0) QVERIFY(IsBackground(shot, 56, expected.Top - 1));
    // Column or row 56 is the middle of the control; each check looks one pixel outside the fitted
    // rectangle on the side where there is a gap.
    if (expected.Bottom < 113) QVERIFY(IsBackground(shot, 56, expected.Bottom));
    if (expected.Left > 0) QVERIFY(IsBackground(shot, expected.Left - 1, 56));
    if (expected.Right < 113) QVERIFY(IsBackground(shot, expected.Right, 56));
  }

  void real48KeepsFortySignificantBits() {
    using std::ldexp, std::trunc;
    const TExtended third = TExtended(113) / 300;
    const TExtended kept = RoundToReal48(third);
    QVERIFY(kept < third);
    // The exact factor times 300 would be 113; the rounded factor falls below it, which is how the
    // 300 x 300 row ends at 112.
    QVERIFY(trunc(300 * kept) == 112);
    // 0.5 has a single significant bit, so rounding leaves it unchanged.
    QVERIFY(RoundToReal48(TExtended(0.5)) == TExtended(0.5));
    // In [1, 2) a unit of the 40th bit is 2^-39: half a unit rounds up, less rounds down.
    const TExtended unit = ldexp(TExtended(1), -39);
    QVERIFY(RoundToReal48(1 + unit / 2) == 1 + unit);
    // A value 2^-63 short of the halfway point rounds down to 1, so rounding up happens only from
    // exactly half a unit.
    QVERIFY(RoundToReal48(1 + unit / 2 - ldexp(TExtended(1), -63)) == 1);
    // Negative values round by magnitude: minus a half unit becomes minus one whole unit.
    QVERIFY(RoundToReal48(-(1 + unit / 2)) == -(1 + unit));
  }

  void newControlIs32SquareWithAutoSize() {
    TImageAspect image;
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(image.AutoSize());
    QVERIFY(image.Picture()->Graphic() == nullptr);
  }

  // The control is moved first so the test can show that sizing by the picture keeps the position
  // (5, 6) and changes only the size.
  void pictureWriterWithAutoSizeTakesThePictureSize() {
    TScene scene;
    scene.Image->move(5, 6);
    TPicture picture;
    TRecordingGraphic graphic(150, 90);
    picture.SetGraphic(&graphic);
    scene.Image->SetPicture(&picture);
    QCOMPARE(scene.Image->geometry(), QRect(5, 6, 150, 90));
    scene.Grab();
    QVERIFY(DrawLog().back() == (TRect{0, 0, 150, 90}));

    // With AutoSize off, SetPicture with a 40 x 40 graphic must leave the 150 x 90 size alone.
    scene.Image->SetAutoSize(false);
    TRecordingGraphic other(40, 40);
    picture.SetGraphic(&other);
    scene.Image->SetPicture(&picture);
    QCOMPARE(scene.Image->size(), QSize(150, 90));
  }

  void switchingAutoSizeOnSizesToTheGraphic() {
    TScene scene;
    scene.AssignGraphic(60, 30);
    scene.Image->SetAutoSize(false);
    // AutoSize was already on when the 60 x 30 graphic was set, yet the size stayed 113 x 113;
    // only switching it on resizes the control.
    QCOMPARE(scene.Image->size(), QSize(113, 113));
    scene.Image->SetAutoSize(true);
    QCOMPARE(scene.Image->size(), QSize(60, 30));
  }

  void onlyASizeMessageSwitchesAutoSizeOff() {
    TScene scene;
    scene.AssignGraphic(60, 30);
    scene.Image->SetAutoSize(true);
    scene.Image->resize(90, 90);  // the toolkit's own position notice
    QVERIFY(scene.Image->AutoSize());
    scene.Image->WMSize();
    QVERIFY(!scene.Image->AutoSize());
    QCOMPARE(scene.Image->size(), QSize(90, 90));
    // The 90 x 90 control fits 60 x 30 with a factor of 1.5: the height is 45, the top (90 - 45) /
    // 2 = 22 and the bottom 67.
    QVERIFY(scene.Image->TargetRect() == (TRect{0, 22, 90, 67}));

    scene.Image->SetAutoSize(true);
    scene.Image->WMSize();  // sizes agree: AutoSize stays
    QVERIFY(scene.Image->AutoSize());
  }

  void controlWithoutGraphicDrawsNothing() {
    TScene scene;
    const QImage shot = scene.Grab();
    QVERIFY(DrawLog().empty());
    // The corners and the centre all show the parent, so with no graphic nothing is painted
    // anywhere, not even a background.
    QVERIFY(IsBackground(shot, 0, 0));
    QVERIFY(IsBackground(shot, 56, 56));
    QVERIFY(IsBackground(shot, 112, 112));
  }

  void graphicChangeRepaints() {
    TScene scene;
    scene.AssignGraphic(640, 480);
    scene.Grab();
    scene.AssignGraphic(480, 640);
    scene.Grab();
    // Each graphic change followed by a grab gives exactly one draw, and the second draw uses the
    // portrait rectangle.
    QCOMPARE(DrawLog().size(), size_t(2));
    QVERIFY(DrawLog().back() == (TRect{14, 0, 98, 113}));
  }

  // The whole road: a DIB's own drawing through the canvas surface onto the
  // widget, colours and halves where they belong.
  void dibIsDrawnFittedWithItsColours() {
    testing_support::BmpLayout layout;
    layout.Width = 2;
    layout.Height = 1;
    layout.BitCount = 24;
    layout.Pixels = {0, 0, 255, 255, 0, 0, 0, 0};  // red, blue (blue, green, red order), row padding
    TMemoryStream stream(testing_support::BuildBmp(layout));
    TLuDIB dib;
    dib.LoadFromStream(&stream);
    TScene scene;
    scene.Image->Picture()->SetGraphic(&dib);
    const QImage shot = scene.Grab();
    // The 2 x 1 bitmap has the same 2:1 shape as the 100 x 50 row, so it gets the same rectangle,
    // {0, 28, 113, 84}.
    QVERIFY(scene.Image->TargetRect() == (TRect{0, 28, 113, 84}));
    // Pixels at x 10 and x 100 fall in the left and right halves, which are the bitmap's first and
    // second pixels.
    QCOMPARE(shot.pixelColor(10, 30), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(100, 80), QColor(0, 0, 255));
    // Rows 27 and 84 are the rows just above and just below the fitted rectangle.
    QVERIFY(IsBackground(shot, 56, 27));
    QVERIFY(IsBackground(shot, 56, 84));
  }

  void designModeFramesTheControl() {
    TScene scene;
    const QImage plain = scene.Grab();
    SetDesigning(&scene.Parent, true);
    const QImage designed = scene.Grab();
    QVERIFY(IsBackground(plain, 0, 0));
    // In design mode the control's corner no longer shows the parent, while its middle still does,
    // so only a frame is added at the edge.
    QVERIFY(!IsBackground(designed, 0, 0));
    QVERIFY(IsBackground(designed, 56, 56));
  }
};

QTEST_MAIN(ImageAspectTest)
#include "image_aspect_test.moc"
