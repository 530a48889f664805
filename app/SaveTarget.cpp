/*
 * Decides the save format from a .png or .bmp extension; otherwise by Type, where PNG appends .png
 * only to extensionless names.
 */
#include "app/SaveTarget.h"

#include "app/MyLibrary.h"

TSaveTarget SaveTargetFor(const std::string& Chosen, int Type) {
  const std::string extension = ExtensionOf(Chosen);
  if (extension == ".png") return {Chosen, TSaveFormat::Png};
  if (extension == ".bmp" || Type != kPngType) return {Chosen, TSaveFormat::Bmp};
  return {extension.empty() ? Chosen + ".png" : Chosen, TSaveFormat::Png};
}
