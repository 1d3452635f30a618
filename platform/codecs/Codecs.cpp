#include "Codecs.h"

#include "GifWriter.h"
#include "platform/gr32/Bitmap32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

EPictureError::EPictureError(const QString& AFileName, const QString& AMessage)
    : std::runtime_error(AMessage.toStdString()), FileName(AFileName), Message(AMessage) {}

namespace {

struct TFormatRow {
  TPictureFormat Format;
  const char* QtName;
  std::initializer_list<const char*> Extensions;
};

const TFormatRow kFormats[] = {
    {TPictureFormat::Jpeg, "jpeg", {"jpg", "jpeg", "jpe", "jfif"}},
    {TPictureFormat::Bmp, "bmp", {"bmp", "dib"}},
    {TPictureFormat::Png, "png", {"png"}},
    {TPictureFormat::Gif, "gif", {"gif"}},
    {TPictureFormat::Tiff, "tiff", {"tif", "tiff"}},
};

QByteArray QtNameOf(TPictureFormat format) {
  for (const TFormatRow& row : kFormats)
    if (row.Format == format) return row.QtName;
  return QByteArray();
}

[[noreturn]] void Fail(const QString& file, const QString& text) { throw EPictureError(file, text); }

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

// The whole picture in memory, encoded; false with a reason on failure.
using TEncoder = std::function<bool(QIODevice& out, QString& error)>;

TEncoder EncoderFor(const QImage& image, TPictureFormat format, const TPictureWriteOptions& options) {
  if (format == TPictureFormat::Gif)
    return [image](QIODevice& out, QString& error) { return WriteGif(image, out, error); };
  return [image, format, options](QIODevice& out, QString& error) {
    QImage picture = image;
    if (format == TPictureFormat::Jpeg && options.JpegDensityDpi > 0) {
      // Dots per metre round back to exactly the asked dpi in the JFIF header.
      const int dpm = static_cast<int>(std::lround(options.JpegDensityDpi / 0.0254));
      picture.setDotsPerMeterX(dpm);
      picture.setDotsPerMeterY(dpm);
    }
    QImageWriter writer(&out, QtNameOf(format));
    if (format == TPictureFormat::Jpeg) writer.setQuality(std::clamp(options.JpegQuality, 1, 100));
    if (!writer.canWrite() || !writer.write(picture)) {
      error = writer.errorString();
      return false;
    }
    return true;
  };
}

// Creates a fresh temporary file beside the target; mode 0666 less the umask,
// like any new file.
int CreateTempBeside(const QString& target, QString& tempName) {
  const QFileInfo info(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") +
               QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".part");
    const int fd = ::open(Encoded(tempName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool RenameNoReplace(const QString& from, const QString& to) {
  const QByteArray a = Encoded(from), b = Encoded(to);
  if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link refuses an existing name too.
  if (::link(a.constData(), b.constData()) != 0) return false;
  ::unlink(a.constData());
  return true;
}

// Encodes into a temporary file and renames it to the target (or, with
// AUnique, to the first free one of the target's numbered names).
QString WriteAtomically(const QString& target, const QImage& image, const TPictureWriteOptions& options,
                        bool unique) {
  const TPictureFormat format = PictureFormatOf(target);
  if (format == TPictureFormat::Unknown)
    Fail(target, QStringLiteral("Cannot write picture \"%1\": unknown picture format \"%2\".")
                     .arg(target, QFileInfo(target).suffix()));
  if (image.isNull() || image.width() <= 0 || image.height() <= 0)
    Fail(target, QStringLiteral("Cannot write picture \"%1\": the picture is empty.").arg(target));
  const QFileInfo info(target);
  if (!QFileInfo(info.absolutePath()).isDir())
    Fail(target, QStringLiteral("Cannot write picture \"%1\": the folder \"%2\" does not exist.")
                     .arg(target, info.absolutePath()));
  if (!unique && info.isDir())
    Fail(target, QStringLiteral("Cannot write picture \"%1\": a folder has that name.").arg(target));

  QString temp;
  const int fd = CreateTempBeside(target, temp);
  if (fd < 0) Fail(target, QStringLiteral("Cannot write picture \"%1\": %2").arg(target, ErrnoText(errno)));
  auto failAndClean = [&](const QString& why) {
    ::unlink(Encoded(temp).constData());
    Fail(target, QStringLiteral("Cannot write picture \"%1\": %2").arg(target, why));
  };

  {
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      ::close(fd);
      failAndClean(out.errorString());
    }
    QString error;
    const bool ok = EncoderFor(image, format, options)(out, error);
    const bool flushed = ok && out.flush() && out.error() == QFileDevice::NoError;
    if (!flushed) {
      const QString why = !ok ? error : out.errorString();
      out.close();
      ::close(fd);
      failAndClean(why.isEmpty() ? QStringLiteral("the encoder failed.") : why);
    }
    out.close();
  }
  struct stat old = {};
  if (!unique && ::stat(Encoded(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(fd, old.st_mode & 07777);
  if (::close(fd) != 0) failAndClean(ErrnoText(errno));

  if (!unique) {
    if (::rename(Encoded(temp).constData(), Encoded(target).constData()) != 0) failAndClean(ErrnoText(errno));
    return target;
  }
  for (QString name = UniqueFileName(target);; name = UniqueFileName(target)) {
    if (RenameNoReplace(temp, name)) return name;
    if (errno != EEXIST) failAndClean(ErrnoText(errno));
  }
}

QImage OpaqueView(const Bitmap32& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                bitmap.StrideBytes(), QImage::Format_RGB32);
}

}  // namespace

TPictureFormat PictureFormatOf(const QString& AFileName) {
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  if (ext.isEmpty()) return TPictureFormat::Unknown;
  for (const TFormatRow& row : kFormats)
    for (const char* e : row.Extensions)
      if (ext == QLatin1String(e)) return row.Format;
  return TPictureFormat::Unknown;
}

QImage LoadPicture(const QString& AFileName) {
  const TPictureFormat format = PictureFormatOf(AFileName);
  if (format == TPictureFormat::Unknown)
    Fail(AFileName, QStringLiteral("Cannot read picture \"%1\": unknown picture format \"%2\".")
                        .arg(AFileName, QFileInfo(AFileName).suffix()));
  QFile file(AFileName);
  if (QFileInfo(AFileName).isDir() || !file.open(QIODevice::ReadOnly))
    Fail(AFileName, QStringLiteral("Cannot open picture \"%1\": %2")
                        .arg(AFileName, file.exists() ? file.errorString() : QStringLiteral("no such file.")));
  QImageReader reader(&file, QtNameOf(format));
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull())
    Fail(AFileName, QStringLiteral("Cannot read picture \"%1\": %2").arg(AFileName, reader.errorString()));
  return image;
}

void LoadPicture(const QString& AFileName, Bitmap32& ABitmap) { ABitmap.FromImage(LoadPicture(AFileName)); }

void SavePicture(const QImage& AImage, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  WriteAtomically(AFileName, AImage, AOptions, false);
}

void SavePicture(const Bitmap32& ABitmap, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  WriteAtomically(AFileName, OpaqueView(ABitmap), AOptions, false);
}

QString UniqueFileName(const QString& AFileName) {
  if (!QFileInfo::exists(AFileName) && !QFileInfo(AFileName).isSymLink()) return AFileName;
  const QFileInfo info(AFileName);
  const QString folder = AFileName.left(AFileName.size() - info.fileName().size());
  const QString suffix = info.suffix();
  const QString base = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
  for (int n = 2;; ++n) {
    const QString name =
        folder + base + QStringLiteral("_") + QString::number(n) + (suffix.isEmpty() ? QString() : "." + suffix);
    if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
  }
}

QString SavePictureUnique(const QImage& AImage, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  return WriteAtomically(AFileName, AImage, AOptions, true);
}

QString SavePictureUnique(const Bitmap32& ABitmap, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  return WriteAtomically(AFileName, OpaqueView(ABitmap), AOptions, true);
}

}  // namespace platform
