// WebP through libwebp. A still image without alpha is decoded straight into
// the bottom-up 24-bit block (BGR, flipped, at the block's stride); with
// alpha it is decoded to RGBA and composited, or, when the alpha is kept,
// straight into a 32-bit block as flipped BGRA. An animation goes through the
// demuxer's animation decoder, which renders the first frame onto the canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <vector>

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

struct TAnimationDelete {
  void operator()(WebPAnimDecoder* Decoder) const { WebPAnimDecoderDelete(Decoder); }
};

struct TOutputFree {
  void operator()(WebPDecBuffer* Buffer) const { WebPFreeDecBuffer(Buffer); }
};

void CompositeRows(const uint8_t* Rgba, const TLuLoadOptions& Options, TPictureRecord& Record) {
  const size_t rowBytes = size_t(Record.Width()) * 4;
  for (int32_t y = 0; y < Record.Height(); ++y) {
    if (Record.BitCount() == 32) RgbaToBgraRow(Rgba + rowBytes * y, Record.Width(), Record.Row(y));
    else RgbaToBgrRow(Rgba + rowBytes * y, Record.Width(), Options.Background, Record.Row(y));
  }
}

}  // namespace

TLuDIBData ReadWebP(const uint8_t* Data, size_t Size, const TLuLoadOptions& Options, std::string& Description) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(Data, Size, &features);
  if (status != VP8_STATUS_OK) Fail(status);
  const bool keep = Options.KeepAlpha && features.has_alpha;
  CheckPictureSize(kWebP, features.width, features.height, keep ? 32 : 24, Options);
  TPictureRecord record(features.width, features.height, keep ? 32 : 24, 0, TPictureRecord::Filled);

  Description = std::to_string(features.width) + " x " + std::to_string(features.height) + ", " +
                (features.format == 2 ? "lossless" : features.format == 1 ? "lossy" : "lossy and lossless");
  if (features.has_alpha) Description += ", alpha";

  if (features.has_animation) {
    Description += ", animated";
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) FailPicture(kWebP, "unsupported library version");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{Data, Size};
    const std::unique_ptr<WebPAnimDecoder, TAnimationDelete> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) FailPicture(kWebP, "corrupt animation");
    WebPAnimInfo info{};
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || int(info.canvas_width) != features.width ||
        int(info.canvas_height) != features.height)
      FailPicture(kWebP, "corrupt animation");
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) FailPicture(kWebP, "corrupt first frame");
    CompositeRows(canvas, Options, record);
    return record.Finish();
  }

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) FailPicture(kWebP, "unsupported library version");
  const std::unique_ptr<WebPDecBuffer, TOutputFree> output(&config.output);
  std::vector<uint8_t> rgba;
  WebPRGBABuffer& target = config.output.u.RGBA;
  config.output.is_external_memory = 1;
  if (keep) {
    // Flipped BGRA rows are exactly a bottom-up 32-bit DIB.
    config.output.colorspace = MODE_BGRA;
    config.options.flip = 1;
    target.rgba = record.Row(features.height - 1);
    target.stride = int(record.Stride());
    target.size = size_t(record.Stride()) * size_t(features.height);
  } else if (features.has_alpha) {
    rgba.resize(size_t(features.width) * 4 * size_t(features.height));
    config.output.colorspace = MODE_RGBA;
    target.rgba = rgba.data();
    target.stride = features.width * 4;
    target.size = rgba.size();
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
  if (features.has_alpha && !keep) CompositeRows(rgba.data(), Options, record);
  return record.Finish();
}
