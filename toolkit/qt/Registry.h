// The registry below HKEY_CURRENT_USER, kept by QSettings in one INI file under
// the user's configuration directory ($XDG_CONFIG_HOME, else ~/.config, then
// Palettra/HKEY_CURRENT_USER.ini; tests redirect it with XDG_CONFIG_HOME).
// A key path such as "Software\Korvane\Palettra" is a settings group; binary
// values are byte arrays, strings are strings.
//
// Unlike the Windows registry, names are compared with regard to case, values
// are enumerated in sorted order, and a key that holds no value and no subkey
// is not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "palettra/toolkit/core/Exception.h"

class QSettings;

PALETTRA_DECLARE_EXCEPTION(ERegistryException, Exception);

// The file that holds the store, as the environment names it right now.
std::string RegistryFileName();

class TRegistry {
 public:
  // No key is open: names refer to the root.
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Key is relative to the open key, or to the root when it starts with "\".
  // True when the key exists, or when CanCreate and the store can be written;
  // the key is then the open key. False leaves the open key as it was.
  bool OpenKey(const std::string& Key, bool CanCreate);
  void CloseKey();
  // The open key as a path below the root, parts joined by "\"; empty at the root.
  std::string CurrentPath() const;

  bool KeyExists(const std::string& Key);
  // Removes the key with its values and subkeys; false when it did not exist.
  bool DeleteKey(const std::string& Key);
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  bool ValueExists(const std::string& Name);
  bool DeleteValue(const std::string& Name);
  // The size in bytes of a value, -1 when there is none.
  int32_t GetDataSize(const std::string& Name);
  // Copies a binary value into Buffer and returns its size; 0 when there is no
  // such value. A value that is not binary or holds more than BufSize bytes
  // raises ERegistryException "Invalid data type for 'NAME'".
  int32_t ReadBinaryData(const std::string& Name, void* Buffer, int32_t BufSize);
  // Replaces the value; ERegistryException "Failed to set data for 'NAME'"
  // when the store cannot be written.
  void WriteBinaryData(const std::string& Name, const void* Buffer, int32_t BufSize);
  // The string value, empty when there is none; a binary value raises
  // ERegistryException "Invalid data type for 'NAME'".
  std::string ReadString(const std::string& Name);
  void WriteString(const std::string& Name, const std::string& Value);

 private:
  std::string ResolveKey(const std::string& Key) const;
  std::string ValuePath(const std::string& Name) const;
  bool GroupExists(const std::string& Group);
  void Commit(const std::string& Name);

  std::unique_ptr<QSettings> FSettings;
  std::string FCurrentGroup;  // "/"-separated settings group, empty at the root
};

// Sections of named string values below one key (FileName, opened or created
// on construction).
class TRegIniFile {
 public:
  explicit TRegIniFile(const std::string& FileName);

  // The value names of a section, in the store's enumeration order.
  std::vector<std::string> ReadSection(const std::string& Section);
  // "name=value" for each value of a section, in the same order as ReadSection.
  std::vector<std::string> ReadSectionValues(const std::string& Section);
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  // Removes the section with all its values.
  void EraseSection(const std::string& Section);

 private:
  // Opens the section's key; false when it does not exist and !CanCreate.
  bool OpenSection(const std::string& Section, bool CanCreate);

  TRegistry FRegistry;
  std::string FFileName;
};
