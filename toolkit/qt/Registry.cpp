/*
 * Implements the registry on a QSettings INI file: key paths become "/"-joined settings groups,
 * relative keys resolve against the open group, and values are read and written under that group.
 * TRegistry owns the one QSettings object and the open group; each write syncs at once and turns a
 * bad settings status into ERegistryException. TRegIniFile wraps a TRegistry and reopens the
 * section's key by absolute path on every call, so its open key is whatever the last section call
 * left.
 */
#include "toolkit/qt/Registry.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>
#include <cstring>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Software\Korvane\Palettra" -> "Software/Korvane/Palettra"; empty parts dropped.
std::string JoinGroup(const std::string& Base, const std::string& Key) {
  std::string group = Base;
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!group.empty()) group += '/';
    group += part;
    part.clear();
  };
  for (char c : Key) {
    // Both separators split, and leading, trailing or repeated ones give empty parts that flush
    // skips: with Base "A" and Key "\B\\C\" the group is "A/B/C".
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return group;
}

std::string InvalidType(const std::string& Name) { return "Invalid data type for '" + Name + "'"; }

bool IsString(const QVariant& v) {
  const int id = v.typeId();
  return id == QMetaType::QString || id == QMetaType::QStringList;
}

// Strings come back as lists when an edited file holds unquoted commas.
QString AsString(const QVariant& v) {
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
  return v.toString();
}

}  // namespace

std::string RegistryFileName() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          QStringLiteral("/Palettra/HKEY_CURRENT_USER.ini"))
      .toStdString();
}

// The file name is fixed when the object is constructed; a later change to the environment does
// not move an existing instance.
TRegistry::TRegistry() : FSettings(std::make_unique<QSettings>(Q(RegistryFileName()), QSettings::IniFormat)) {}

TRegistry::~TRegistry() { FSettings->sync(); }

std::string TRegistry::ResolveKey(const std::string& Key) const {
  // Only a leading backslash makes a key absolute; a leading "/" is just a separator, and the key
  // stays relative to the open key.
  const bool absolute = !Key.empty() && Key.front() == '\\';
  return JoinGroup(absolute ? std::string() : FCurrentGroup, Key);
}

std::string TRegistry::ValuePath(const std::string& Name) const {
  return FCurrentGroup.empty() ? Name : FCurrentGroup + '/' + Name;
}

bool TRegistry::GroupExists(const std::string& Group) {
  // The root always counts as existing, so OpenKey("\", false) succeeds and leaves the root open.
  if (Group.empty()) return true;
  FSettings->beginGroup(Q(Group));
  // A group shows only through its contents, so a key opened with CanCreate but never written to
  // reads as missing again.
  const bool exists = !FSettings->childKeys().isEmpty() || !FSettings->childGroups().isEmpty();
  FSettings->endGroup();
  return exists;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  const std::string group = ResolveKey(Key);
  if (!GroupExists(group) && !(CanCreate && FSettings->isWritable())) return false;
  FCurrentGroup = group;
  return true;
}

void TRegistry::CloseKey() {
  FSettings->sync();
  FCurrentGroup.clear();
}

std::string TRegistry::CurrentPath() const {
  std::string path = FCurrentGroup;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool TRegistry::KeyExists(const std::string& Key) { return GroupExists(ResolveKey(Key)); }

bool TRegistry::DeleteKey(const std::string& Key) {
  const std::string group = ResolveKey(Key);
  // An empty group is the root, which is never deleted; a missing group returns false before
  // writability is checked.
  if (group.empty() || !GroupExists(group)) return false;
  if (!FSettings->isWritable()) return false;
  FSettings->remove(Q(group));
  FSettings->sync();
  return FSettings->status() == QSettings::NoError;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  std::vector<std::string> names;
  FSettings->beginGroup(Q(FCurrentGroup));
  for (const QString& name : FSettings->childGroups()) names.push_back(name.toStdString());
  FSettings->endGroup();
  return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
  std::vector<std::string> names;
  FSettings->beginGroup(Q(FCurrentGroup));
  for (const QString& name : FSettings->childKeys()) names.push_back(name.toStdString());
  FSettings->endGroup();
  return names;
}

bool TRegistry::ValueExists(const std::string& Name) { return FSettings->contains(Q(ValuePath(Name))); }

bool TRegistry::DeleteValue(const std::string& Name) {
  if (!ValueExists(Name) || !FSettings->isWritable()) return false;
  FSettings->remove(Q(ValuePath(Name)));
  FSettings->sync();
  return FSettings->status() == QSettings::NoError;
}

int32_t TRegistry::GetDataSize(const std::string& Name) {
  const QVariant v = FSettings->value(Q(ValuePath(Name)));
  if (!v.isValid()) return -1;
  // Byte arrays count their bytes; any other value is measured as UTF-8 plus one, so "abc" gives 4
  // and "é" gives 3.
  if (v.typeId() == QMetaType::QByteArray) return int32_t(v.toByteArray().size());
  // As the registry counts a string: its bytes and the terminating zero.
  return int32_t(AsString(v).toUtf8().size() + 1);
}

int32_t TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int32_t BufSize) {
  const QVariant v = FSettings->value(Q(ValuePath(Name)));
  if (!v.isValid()) return 0;
  if (v.typeId() != QMetaType::QByteArray) throw ERegistryException(InvalidType(Name));
  const QByteArray data = v.toByteArray();
  if (BufSize < 0 || data.size() > BufSize) throw ERegistryException(InvalidType(Name));
  // An empty value copies nothing, so Buffer is not touched in that case.
  if (!data.isEmpty()) std::memcpy(Buffer, data.constData(), size_t(data.size()));
  return int32_t(data.size());
}

void TRegistry::Commit(const std::string& Name) {
  FSettings->sync();
  // Both writers come here, so every write reaches the file at once and a failed sync becomes the
  // exception.
  if (FSettings->status() != QSettings::NoError) throw ERegistryException("Failed to set data for '" + Name + "'");
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int32_t BufSize) {
  // A null Buffer passes only with BufSize 0, and is then stored as an empty byte array.
  if (BufSize < 0 || (BufSize > 0 && Buffer == nullptr) || !FSettings->isWritable())
    throw ERegistryException("Failed to set data for '" + Name + "'");
  FSettings->setValue(Q(ValuePath(Name)), QByteArray(static_cast<const char*>(Buffer), BufSize));
  Commit(Name);
}

std::string TRegistry::ReadString(const std::string& Name) {
  const QVariant v = FSettings->value(Q(ValuePath(Name)));
  // A missing value reads as empty, the same as a stored empty string; ValueExists tells the two
  // apart.
  if (!v.isValid()) return {};
  if (!IsString(v)) throw ERegistryException(InvalidType(Name));
  return AsString(v).toStdString();
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  if (!FSettings->isWritable()) throw ERegistryException("Failed to set data for '" + Name + "'");
  FSettings->setValue(Q(ValuePath(Name)), Q(Value));
  Commit(Name);
}

TRegIniFile::TRegIniFile(const std::string& FileName) : FFileName(FileName) {
  FRegistry.OpenKey('\\' + FFileName, true);
}

bool TRegIniFile::OpenSection(const std::string& Section, bool CanCreate) {
  // The absolute path keeps sections from nesting under the last section opened: with FileName
  // "App", section "Main" is always the group "App/Main".
  return FRegistry.OpenKey('\\' + FFileName + '\\' + Section, CanCreate);
}

std::vector<std::string> TRegIniFile::ReadSection(const std::string& Section) {
  if (!OpenSection(Section, false)) return {};
  return FRegistry.GetValueNames();
}

std::vector<std::string> TRegIniFile::ReadSectionValues(const std::string& Section) {
  std::vector<std::string> lines;
  if (!OpenSection(Section, false)) return lines;
  for (const std::string& name : FRegistry.GetValueNames()) lines.push_back(name + '=' + FRegistry.ReadString(name));
  return lines;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  // Default is returned for a missing section and for a missing value alike; a stored empty value
  // returns empty, not Default.
  if (!OpenSection(Section, false) || !FRegistry.ValueExists(Ident)) return Default;
  return FRegistry.ReadString(Ident);
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  if (!OpenSection(Section, true)) throw ERegistryException("Failed to set data for '" + Ident + "'");
  FRegistry.WriteString(Ident, Value);
}

// DeleteKey's result is dropped, so erasing a missing section does nothing and reports nothing.
void TRegIniFile::EraseSection(const std::string& Section) { FRegistry.DeleteKey('\\' + FFileName + '\\' + Section); }
