/*
 * Keeps three settings objects, each bound to one INI file under SettingsPath. Construction reads
 * every key into the object's public record, and destruction writes the whole record back through
 * Save. u_Config_Init creates the three globals and u_Config_Fini deletes them, which is the point
 * where the files get written. Save goes through Flush, which turns an IniWriteError into a false
 * result and an error code, and SaveOrTell passes any failure on to SettingsNotSaved. The lookup
 * arrays at the top are indexed by the enum values from the header.
 */
#include "u_Config.h"

#include "common/u_common.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QtGlobal>

// The width and height tables run parallel to TCaptureResolution: index 2, cr640x480, gives 640 by
// 480, and crNone maps to 0 by 0.
const std::array<int, 7> CaptureResolutionWidth = {0, 320, 640, 800, 1024, 1600, 2048};
const std::array<int, 7> CaptureResolutionHeight = {0, 240, 480, 600, 768, 1200, 1536};
const std::array<QString, 7> CaptureResolutionText = {
    QStringLiteral("Not Use"),  QStringLiteral("320X240"),   QStringLiteral("640X480"),  QStringLiteral("800X600"),
    QStringLiteral("1024X768"), QStringLiteral("1600X1200"), QStringLiteral("2048X1536")};
const std::array<QString, 2> RecordResolutionText = {QStringLiteral("640X480"), QStringLiteral("800X600")};
const std::array<QString, 3> CaptureFormatText = {QStringLiteral("JPG"), QStringLiteral("BMP"), QStringLiteral("PNG")};
// Indexed by TRotateValue, so RotateValueDegree[rvRotate180] is 180; the text table holds the same
// numbers as strings.
const std::array<int, 4> RotateValueDegree = {0, 90, 180, 270};
const std::array<QString, 4> RotateValueText = {QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"),
                                                QStringLiteral("270")};

TConfig* Config = nullptr;
TVideoPropertyConfig* VideoPropertyConfig = nullptr;
TOCRConfig* OCRConfig = nullptr;

namespace {

// A one-byte field keeps the low eight bits of what is stored; a value past
// the end of its table falls back to the default instead of indexing past it.
template <typename E>
E ReadEnum(const platform::IniFile& ini, const char* section, const char* key, E def, int count) {
  // Example: a stored 258 keeps 2 after the mask and reads as cr640x480. A stored -1 becomes 255,
  // which is past every table, so the default is returned.
  const int v = ini.ReadInteger(section, key, def) & 0xFF;
  return v < count ? static_cast<E>(v) : def;
}

// Only IniWriteError is caught, and its code is copied to error when a pointer is given.
bool Flush(platform::IniFile& ini, int* error) {
  try {
    ini.UpdateFile();
    return true;
  } catch (const platform::IniWriteError& e) {
    qWarning("%s", e.what());
    if (error) *error = e.Error;
    return false;
  }
}

template <typename T>
void SaveOrTell(const T& settings) {
  int error = 0;
  // A failure is passed to SettingsNotSaved together with the file name and the write code.
  if (!settings.Save(&error)) SettingsNotSaved(settings.FileName(), error);
}

}  // namespace

// --- config.ini

TConfig::TConfig() { Load(); }
// Writing happens here, so whatever callers changed in DefaultConfig is saved when u_Config_Fini
// deletes the object.
TConfig::~TConfig() { SaveOrTell(*this); }
QString TConfig::FileName() const { return SettingsPath() + QStringLiteral("config.ini"); }

void TConfig::Load() {
  const platform::IniFile ini(FileName());
  TDefaultConfig& c = DefaultConfig;
  c.VideoDevice = ini.ReadString("DEVICE", "Device", QString());
  c.VideoFormat = ini.ReadString("DEVICE", "Format", QString());
  c.SaveResolution = ReadEnum(ini, "SAVE", "Resolution", crNone, 7);
  c.RecordResolution = ReadEnum(ini, "SAVE", "RecordResolution", cr640x480, 7);
  c.SavePath = ini.ReadString("SAVE", "Path", DefaultSavePath());
  if (c.SavePath.trimmed().isEmpty()) c.SavePath = DefaultSavePath();  // nothing to create otherwise
  c.SaveImageFormat = ReadEnum(ini, "SAVE", "ImageFormat", cfJPG, 3);
  c.BoardSavePath = ini.ReadString("SAVE", "BoardSavePath", QString());
  c.DefaultRotation = ReadEnum(ini, "SAVE", "DefaultRotation", rvRotate90, 4);
  c.ImageEditorPath = ini.ReadString("LINK", "ImageEditor", QString());
  // This is read after SavePath is settled, so a missing TTSEnglishPath key defaults to the final
  // save folder.
  c.TTSEnglishPath = ini.ReadString("LINK", "TTSEnglishPath", c.SavePath);
  c.MenuSizeLarge = ini.ReadBool("OTHER", "MenuSize", false);
  // Only two OCR languages are accepted; any other stored value gives ocrKorean.
  c.OCRLanguage = ReadEnum(ini, "OTHER", "OCROption", ocrKorean, 2);
  c.SearchSiteIndex = ini.ReadInteger("OTHER", "SearchSiteIndex", 0);
  // The save folder and any missing parents are created while loading, and a failure here is not
  // reported.
  if (!QDir(c.SavePath).exists()) QDir().mkpath(c.SavePath);
}

// Every key is written, defaults included, so a successful save leaves the full set of keys in the
// file.
bool TConfig::Save(int* error) const {
  platform::IniFile ini(FileName());
  const TDefaultConfig& c = DefaultConfig;
  ini.WriteString("DEVICE", "Device", c.VideoDevice);
  ini.WriteString("DEVICE", "Format", c.VideoFormat);
  ini.WriteInteger("SAVE", "Resolution", c.SaveResolution);
  ini.WriteInteger("SAVE", "RecordResolution", c.RecordResolution);
  ini.WriteString("SAVE", "Path", c.SavePath);
  ini.WriteInteger("SAVE", "ImageFormat", c.SaveImageFormat);
  ini.WriteString("SAVE", "BoardSavePath", c.BoardSavePath);
  ini.WriteInteger("SAVE", "DefaultRotation", c.DefaultRotation);
  ini.WriteString("LINK", "ImageEditor", c.ImageEditorPath);
  ini.WriteString("LINK", "TTSEnglishPath", c.TTSEnglishPath);
  ini.WriteBool("OTHER", "MenuSize", c.MenuSizeLarge);
  ini.WriteInteger("OTHER", "OCROption", c.OCRLanguage);
  ini.WriteInteger("OTHER", "SearchSiteIndex", c.SearchSiteIndex);
  return Flush(ini, error);
}

// --- video.ini

namespace {
// Pairs a key with a pointer to the record member it fills. One table drives both Load and Save,
// so a key is read into the same field it is written from.
struct VideoKey {
  const char* key;
  int32_t TVideoPropertyRecord::*field;
};
// "CONSTRAST" is the key the files have always used for Contrast.
const VideoKey kVideoKeys[] = {
    {"BRIGHTNESS", &TVideoPropertyRecord::Brightness},
    {"CONSTRAST", &TVideoPropertyRecord::Contrast},
    {"HUE", &TVideoPropertyRecord::Hue},
    {"SATURATION", &TVideoPropertyRecord::Saturation},
    {"SHARPNESS", &TVideoPropertyRecord::Sharpness},
    {"GAMMA", &TVideoPropertyRecord::Gamma},
    {"COLORENABLE", &TVideoPropertyRecord::ColorEnable},
    {"WHITEBALANCE", &TVideoPropertyRecord::WhiteBalance},
    {"BACKLIGHTCOMPENSATION", &TVideoPropertyRecord::BacklightCompensation},
    {"GAIN", &TVideoPropertyRecord::Gain},
};
}  // namespace

TVideoPropertyConfig::TVideoPropertyConfig() { Load(); }
TVideoPropertyConfig::~TVideoPropertyConfig() { SaveOrTell(*this); }
QString TVideoPropertyConfig::FileName() const { return SettingsPath() + QStringLiteral("video.ini"); }

void TVideoPropertyConfig::Load() {
  const platform::IniFile ini(FileName());
  for (const VideoKey& k : kVideoKeys)
    PropertyRecord.*k.field = ini.ReadInteger("VideoProperty", k.key, VideoPropertyUnset);
}

bool TVideoPropertyConfig::Save(int* error) const {
  platform::IniFile ini(FileName());
  for (const VideoKey& k : kVideoKeys) ini.WriteInteger("VideoProperty", k.key, PropertyRecord.*k.field);
  return Flush(ini, error);
}

// --- ocrconfig.ini

TOCRConfig::TOCRConfig() { Load(); }
TOCRConfig::~TOCRConfig() { SaveOrTell(*this); }
QString TOCRConfig::FileName() const { return SettingsPath() + QStringLiteral("ocrconfig.ini"); }

void TOCRConfig::Load() {
  const platform::IniFile ini(FileName());
  Value.UseOption = ini.ReadBool("OCR", "UseOption", false);
  Value.Deskew = ini.ReadBool("OCR", "Deskew", false);
  Value.Greyscale = ini.ReadBool("OCR", "Greyscale", false);
  Value.RemoveLines = ini.ReadBool("OCR", "RemoveLines", false);
  // Numbers are taken as stored; the fallbacks match the defaults of TOCRConfigRecord.
  Value.Rotation = ini.ReadInteger("OCR", "Rotation", 0);
  Value.Dilate = ini.ReadInteger("OCR", "Dilate", 1);
  Value.MinPixel = ini.ReadInteger("OCR", "MinPixel", 0);
}

bool TOCRConfig::Save(int* error) const {
  platform::IniFile ini(FileName());
  ini.WriteBool("OCR", "UseOption", Value.UseOption);
  ini.WriteBool("OCR", "Deskew", Value.Deskew);
  ini.WriteBool("OCR", "Greyscale", Value.Greyscale);
  ini.WriteBool("OCR", "RemoveLines", Value.RemoveLines);
  ini.WriteInteger("OCR", "Rotation", Value.Rotation);
  ini.WriteInteger("OCR", "Dilate", Value.Dilate);
  ini.WriteInteger("OCR", "MinPixel", Value.MinPixel);
  return Flush(ini, error);
}

// Each constructor reads its file at once, so from here on the globals hold the values from the
// files.
void u_Config_Init() {
  Config = new TConfig;
  VideoPropertyConfig = new TVideoPropertyConfig;
  OCRConfig = new TOCRConfig;
}

// Each delete writes its file, and each pointer is reset so that later code can see the settings
// are gone.
void u_Config_Fini() {
  delete Config;
  Config = nullptr;
  delete VideoPropertyConfig;
  VideoPropertyConfig = nullptr;
  delete OCRConfig;
  OCRConfig = nullptr;
}
