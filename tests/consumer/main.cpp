// consumer INPUT FILE_OUTPUT MEMORY_OUTPUT FORMAT METHOD
// Converts INPUT through the installed library twice, file to file and in
// memory; FORMAT and METHOD are the converter's spellings (8rle, fine ...).
// Then reads INPUT through the library's own image class and prints its size.
#include <palettra/LuDIB.h>
#include <palettra/palettra.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: consumer INPUT FILE_OUTPUT MEMORY_OUTPUT FORMAT METHOD\n");
    return 2;
  }
  const std::map<std::string, palettra::Format> formats{
      {"1", palettra::Format::Bpp1},         {"4", palettra::Format::Bpp4},
      {"4rle", palettra::Format::Rle4},      {"8", palettra::Format::Bpp8},
      {"8rle", palettra::Format::Rle8},      {"24", palettra::Format::Bpp24},
      {"halftone", palettra::Format::Halftone}, {"halftone-bw", palettra::Format::HalftoneBW}};
  const std::map<std::string, palettra::Method> methods{{"normal", palettra::Method::Normal},
                                                        {"fine", palettra::Method::Fine}};
  palettra::ConvertOptions options;
  options.format = formats.at(argv[4]);
  options.method = methods.at(argv[5]);
  options.fallback = true;
  try {
    palettra::convertFile(argv[1], argv[2], options);

    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bmp{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::uint8_t> converted = palettra::convert(bmp, options);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(converted.data()), std::streamsize(converted.size()));
    if (!out) return 1;
  } catch (const palettra::Error& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
  TLuDIB dib;
  dib.LoadFromFile(argv[1]);
  std::printf("Palettra %s: %d x %d, %d bits\n", PALETTRA_VERSION, dib.GetWidth(), dib.GetHeight(), dib.GetBitCount());
  return 0;
}
