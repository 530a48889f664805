// WebP through libwebp, decoded straight into the record's block: kept so,
// or with alpha composited over the background in that same block (no
// second full copy of ours). A lossless picture is still held whole by
// libwebp itself as 4-byte pixels while it decodes (its LZ77 copies may
// reach back over the whole picture, so no row-by-row decoding avoids it);
// the memory budget counts it.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "dib/LuFileMap.h"
#include "dib/formats/picture_record.h"
#include "dib/formats/readers.h"

namespace {

constexpr const char* kWebP = "WebP";

[[noreturn]] void Fail(VP8StatusCode Status) {
  switch (Status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: FailPicture(kWebP, kEndsEarly);
    case VP8_STATUS_OUT_OF_MEMORY: FailPicture(kWebP, "out of memory");
    case VP8_STATUS_UNSUPPORTED_FEATURE: FailPicture(kWebP, "unsupported feature");
    case VP8_STATUS_INVALID_PARAM: FailPicture(kWebP, "invalid parameter");
    default: FailPicture(kWebP, "corrupt bitstream");
  }
}

struct TDemuxDelete {
  void operator()(WebPDemuxer* Demux) const { WebPDemuxDelete(Demux); }
};

struct TIteratorRelease {
  void operator()(WebPIterator* Frame) const { WebPDemuxReleaseIterator(Frame); }
};

struct TOutputFree {
  void operator()(WebPDecBuffer* Buffer) const { WebPFreeDecBuffer(Buffer); }
};

// What libwebp holds beside the buffer it decodes into: a lossless picture
// whole as 4-byte pixels, for a lossy one with alpha the alpha plane and the
// buffer its lossless compression is decoded through.
int64_t LibraryBytes(const WebPBitstreamFeatures& Features) {
  const int64_t pixels = int64_t(Features.width) * Features.height;
  if (Features.format == 2) return 4 * pixels;
  return Features.has_alpha ? 2 * pixels : 0;
}

// Decodes a still picture, or an animation's frame, into Record's block at
// its place (Left, Top) as flipped rows of Colourspace; libwebp's status.
VP8StatusCode DecodeInto(const uint8_t* Data, size_t Size, TPictureRecord& Record, int Left, int Top, int Width, int Height,
                WEBP_CSP_MODE Colourspace) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) FailPicture(kWebP, "unsupported library version");
  const std::unique_ptr<WebPDecBuffer, TOutputFree> output(&config.output);
  WebPRGBABuffer& target = config.output.u.RGBA;
  config.output.is_external_memory = 1;
  config.output.colorspace = Colourspace;
  config.options.flip = 1;
  const size_t pixelBytes = Colourspace == MODE_BGR ? 3 : 4;
  target.rgba = Record.Row(Top + Height - 1) + size_t(Left) * pixelBytes;
  target.stride = int(Record.Stride());
  target.size = size_t(Record.Stride()) * size_t(Height - 1) + size_t(Width) * pixelBytes;
  return WebPDecode(Data, Size, &config);
}

// The record composited over the background in its own block, unless the
// alpha is kept.
TLuDIBData Finished(TPictureRecord& Record, bool Composite, uint32_t Background) {
  TLuDIBData result = Record.Finish();
  TLuRecordGuard guard(result);
  if (Composite) CompositeInPlace(result, Background);
  guard.Dismiss();
  return result;
}

}  // namespace

// A still picture without alpha is decoded as flipped BGR rows at the
// block's stride, which are exactly a bottom-up 24-bit DIB; with alpha as
// flipped BGRA rows, exactly a bottom-up 32-bit one. Of an animation, the
// first frame as libwebp's animation decoder renders it (a key frame on a
// transparent canvas, not blended), but decoded straight into the record at
// the frame's place: one canvas, where the animation decoder keeps two and
// hands back a third to copy.
TLuDIBData ReadWebP(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, TPictureFacts& Facts) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(Data, Size, &features);
  if (status != VP8_STATUS_OK) Fail(status);
  const bool keep = Options.KeepAlpha && features.has_alpha;
  // Alpha, and an animation's canvas, are decoded at 32 bits even when
  // composited.
  const int bits = keep || features.has_alpha || features.has_animation ? 32 : 24;
  CheckPictureSize(kWebP, features.width, features.height, bits, Options);
  const int64_t record = UncompressedSize(features.width, features.height, bits);

  Facts.Width = features.width;
  Facts.Height = features.height;
  Facts.Details = features.format == 2 ? "lossless" : features.format == 1 ? "lossy" : "lossy and lossless";
  if (features.has_alpha) Facts.Details += ", alpha";
  if (features.has_animation) Facts.Details += ", animated";

  if (!features.has_animation) {
    CheckLoadBudget(features.width, features.height, record + LibraryBytes(features), Options);
    if (Options.HeadersOnly) return TLuDIBData{};
    TPictureRecord still(features.width, features.height, bits, 0, TPictureRecord::Filled);
    const VP8StatusCode decoded =
        DecodeInto(Data, Size, still, 0, 0, features.width, features.height, bits == 32 ? MODE_BGRA : MODE_BGR);
    if (decoded != VP8_STATUS_OK) Fail(decoded);
    return Finished(still, features.has_alpha && !keep, Options.Background);
  }

  const WebPData data{Data, Size};
  const std::unique_ptr<WebPDemuxer, TDemuxDelete> demux(WebPDemux(&data));
  if (!demux) FailPicture(kWebP, "corrupt animation");
  if (int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)) != features.width ||
      int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)) != features.height)
    FailPicture(kWebP, "corrupt animation");
  WebPIterator frame{};
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) FailPicture(kWebP, "corrupt first frame");
  const std::unique_ptr<WebPIterator, TIteratorRelease> release(&frame);
  WebPBitstreamFeatures first{};
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &first) != VP8_STATUS_OK)
    FailPicture(kWebP, "corrupt first frame");
  CheckLoadBudget(features.width, features.height, record + LibraryBytes(first), Options);
  if (Options.HeadersOnly) return TLuDIBData{};
  // The demuxer has checked that the frame lies within the canvas.
  TPictureRecord canvas(features.width, features.height, 32, 0, TPictureRecord::Cleared);
  if (DecodeInto(frame.fragment.bytes, frame.fragment.size, canvas, frame.x_offset, frame.y_offset, frame.width,
                 frame.height, MODE_BGRA) != VP8_STATUS_OK)
    FailPicture(kWebP, "corrupt first frame");
  return Finished(canvas, !keep, Options.Background);
}
