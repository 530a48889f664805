// WebP through libwebp. A still image without alpha is decoded straight into
// the bottom-up 24-bit block (BGR, flipped, at the block's stride); with
// alpha straight into a 32-bit block as flipped BGRA, kept so, or composited
// over the background in that same block (no second full copy). Of an
// animation the first frame is decoded the same way at its place on the
// canvas.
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

// The first frame of an animation on its canvas, as libwebp's animation
// decoder renders it (a key frame on a transparent canvas, not blended),
// but decoded straight into the record at the frame's place: one canvas,
// where the animation decoder keeps two and hands back a third to copy.
TLuDIBData ReadFirstFrame(const uint8_t* Data, size_t Size, const WebPBitstreamFeatures& Features, bool Keep,
                          const TLuLoadOptions& Options) {
  const WebPData data{Data, Size};
  const std::unique_ptr<WebPDemuxer, TDemuxDelete> demux(WebPDemux(&data));
  if (!demux) FailPicture(kWebP, "corrupt animation");
  if (int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)) != Features.width ||
      int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)) != Features.height)
    FailPicture(kWebP, "corrupt animation");
  WebPIterator frame{};
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) FailPicture(kWebP, "corrupt first frame");
  const std::unique_ptr<WebPIterator, TIteratorRelease> release(&frame);
  // The demuxer has checked that the frame lies within the canvas.
  TPictureRecord record(Features.width, Features.height, 32, 0, TPictureRecord::Cleared);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) FailPicture(kWebP, "unsupported library version");
  const std::unique_ptr<WebPDecBuffer, TOutputFree> output(&config.output);
  WebPRGBABuffer& target = config.output.u.RGBA;
  config.output.is_external_memory = 1;
  config.output.colorspace = MODE_BGRA;
  config.options.flip = 1;
  target.rgba = record.Row(frame.y_offset + frame.height - 1) + size_t(frame.x_offset) * 4;
  target.stride = int(record.Stride());
  target.size = size_t(record.Stride()) * size_t(frame.height - 1) + size_t(frame.width) * 4;
  const VP8StatusCode decoded = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  if (decoded != VP8_STATUS_OK) FailPicture(kWebP, "corrupt first frame");
  TLuDIBData result = record.Finish();
  TLuRecordGuard guard(result);
  if (!Keep) CompositeInPlace(result, Options.Background);
  guard.Dismiss();
  return result;
}

}  // namespace

TLuDIBData ReadWebP(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, std::string& Description) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(Data, Size, &features);
  if (status != VP8_STATUS_OK) Fail(status);
  const bool keep = Options.KeepAlpha && features.has_alpha;
  // Alpha, and an animation's canvas, are decoded at 32 bits even when
  // composited.
  const int bits = keep || features.has_alpha || features.has_animation ? 32 : 24;
  CheckPictureSize(kWebP, features.width, features.height, bits, Options);

  Description = std::to_string(features.width) + " x " + std::to_string(features.height) + ", " +
                (features.format == 2 ? "lossless" : features.format == 1 ? "lossy" : "lossy and lossless");
  if (features.has_alpha) Description += ", alpha";

  if (features.has_animation) Description += ", animated";
  if (Options.HeadersOnly) return TLuDIBData{};
  if (features.has_animation) return ReadFirstFrame(Data, Size, features, keep, Options);
  TPictureRecord record(features.width, features.height, bits, 0, TPictureRecord::Filled);

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) FailPicture(kWebP, "unsupported library version");
  const std::unique_ptr<WebPDecBuffer, TOutputFree> output(&config.output);
  WebPRGBABuffer& target = config.output.u.RGBA;
  config.output.is_external_memory = 1;
  if (features.has_alpha) {
    // Flipped BGRA rows are exactly a bottom-up 32-bit DIB; composited, the
    // record narrows to 24 bits in its own block.
    config.output.colorspace = MODE_BGRA;
    config.options.flip = 1;
    target.rgba = record.Row(features.height - 1);
    target.stride = int(record.Stride());
    target.size = size_t(record.Stride()) * size_t(features.height);
  } else {
    // Flipped BGR rows at the block's stride are exactly a bottom-up DIB.
    config.output.colorspace = MODE_BGR;
    config.options.flip = 1;
    target.rgba = record.Row(features.height - 1);
    target.stride = int(record.Stride());
    target.size = size_t(record.Stride()) * size_t(features.height);
  }
  const VP8StatusCode decoded = WebPDecode(Data, Size, &config);
  if (decoded != VP8_STATUS_OK) Fail(decoded);
  TLuDIBData result = record.Finish();
  TLuRecordGuard guard(result);
  if (features.has_alpha && !keep) CompositeInPlace(result, Options.Background);
  guard.Dismiss();
  return result;
}
