/*
 * Reads and writes picture files, choosing the format from the file's extension and refusing
 * content whose leading bytes show another kind. Reading goes through ReadWhole: JPEG and PNG use
 * the preview decoders, optionally writing straight into a caller's Bitmap32, and the other
 * formats use Qt. Writing goes through WriteAtomically. It picks an encoder (direct libjpeg for
 * opaque 32-bit pictures, the GIF writer, or QImageWriter), writes a temporary file beside the
 * target and renames it into place. Each failure here is thrown as EPictureError, carrying an
 * English log text and a fault that selects the Korean reason the user sees.
 */
#include "Codecs.h"

#include "GifWriter.h"
#include "Preview.h"
#include "PreviewDecoders.h"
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
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

#include <csetjmp>
#include <jpeglib.h>

namespace platform {

namespace {
// What a message box shows: Korean, like the rest of the program; the
// English reason goes to the log.
const char* const kPictureUnreadable = "그림 파일을 읽을 수 없습니다.";
const char* const kPictureUnwritable = "그림 파일을 저장할 수 없습니다.";

// Other, and any value not listed, gives nullptr, so UserTextOf adds no reason line.
const char* KoreanReasonOf(TPictureFault AFault) {
  switch (AFault) {
    case TPictureFault::TooLarge: return "이 프로그램이 다룰 수 있는 것보다 큰 그림입니다.";
    case TPictureFault::TooManyScans: return "그림의 스캔이 크기에 비해 너무 많습니다.";
    case TPictureFault::EndsEarly: return "그림 데이터가 중간에 끝납니다.";
    case TPictureFault::WrongKind: return "파일의 내용이 확장자가 말하는 그림 형식이 아닙니다.";
    case TPictureFault::Damaged: return "그림 파일의 머리 부분이 손상되었습니다.";
    case TPictureFault::NoSpace: return "디스크에 남은 공간이 없습니다.";
    case TPictureFault::NoPermission: return "파일이나 폴더에 접근할 권한이 없습니다.";
    case TPictureFault::NoFolder: return "폴더가 없습니다.";
    case TPictureFault::Other: break;
  }
  return nullptr;
}

// The user's text is the Korean read or write headline, then the quoted file name on its own line,
// then a reason line when the fault has one.
QString UserTextOf(const QString& AFileName, bool AWriting, TPictureFault AFault) {
  QString text = QString::fromUtf8(AWriting ? kPictureUnwritable : kPictureUnreadable) + QStringLiteral("\n\"") +
                 AFileName + QLatin1Char('"');
  if (const char* reason = KoreanReasonOf(AFault)) text += QLatin1Char('\n') + QString::fromUtf8(reason);
  return text;
}
}  // namespace

// Maps the errno of a failed file operation to the fault shown to the user; a full disk, an
// exceeded quota and an over-large file all count as NoSpace, and anything unlisted counts as
// Other.
TPictureFault PictureFaultOfErrno(int AErrno) {
  switch (AErrno) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return TPictureFault::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS: return TPictureFault::NoPermission;
    case ENOENT:
    case ENOTDIR: return TPictureFault::NoFolder;
    default: return TPictureFault::Other;
  }
}

EPictureError::EPictureError(const QString& AFileName, const QString& AMessage, bool AWriting, TPictureFault AFault)
    : EUserError(UserTextOf(AFileName, AWriting, AFault), AMessage), FileName(AFileName), Message(AMessage),
      Fault(AFault) {}

namespace {

struct TFormatRow {
  TPictureFormat Format;
  const char* QtName;
  std::initializer_list<const char*> Extensions;
};

// Searched in order by PictureFormatOf; QtName is the format name given to QImageWriter and also
// shown in messages once upper-cased, e.g. JPEG.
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

// The kind of picture the first bytes of a file begin; Unknown when none.
TPictureFormat FormatOfContent(const QByteArray& head) {
  // Only the bytes passed in are checked; ReadWhole passes eight, as many as the longest prefix
  // tested here.
  if (head.startsWith("\xFF\xD8\xFF")) return TPictureFormat::Jpeg;
  if (head.startsWith("\x89PNG\r\n\x1A\n")) return TPictureFormat::Png;
  if (head.startsWith("BM")) return TPictureFormat::Bmp;
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return TPictureFormat::Gif;
  // QByteArray(tiff, 4) keeps the embedded NUL bytes at which a C-string comparison would stop.
  for (const char* tiff : {"II*\0", "MM\0*", "II+\0", "MM\0+"})  // the last two: BigTIFF
    if (head.startsWith(QByteArray(tiff, 4))) return TPictureFormat::Tiff;
  return TPictureFormat::Unknown;
}

// Read failures; FailWrite marks the error as a write, which picks the write headline for the
// user.
[[noreturn]] void Fail(const QString& file, const QString& text, TPictureFault fault = TPictureFault::Other) {
  throw EPictureError(file, text, false, fault);
}
[[noreturn]] void FailWrite(const QString& file, const QString& text, TPictureFault fault = TPictureFault::Other) {
  throw EPictureError(file, text, true, fault);
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Paths in the local 8-bit encoding for the POSIX calls below.
QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

// The whole picture in memory, encoded; false with a reason on failure.
using TEncoder = std::function<bool(QIODevice& out, QString& error)>;

// 32-bit pictures go to libjpeg-turbo straight from their rows (BGRX), with
// none of the per-row conversion Qt's writer does: a still shot is encoded
// about as fast as the library itself can.
struct TJpegSink {
  jpeg_destination_mgr Dest;
  jpeg_error_mgr Err;
  // JpegError and JpegWriteFailed jump back here, so a library or device error makes WriteJpeg32
  // return false instead of ending the program.
  std::jmp_buf Jump;
  QIODevice* Out;
  // Encoded bytes collect here and go to Out in whole-buffer writes.
  JOCTET Buffer[1 << 16];
  // Filled before each longjmp and read after it.
  char Message[JMSG_LENGTH_MAX];
};

// client_data is set to the sink in WriteJpeg32 before any callback can run.
TJpegSink* SinkOf(j_compress_ptr cinfo) { return static_cast<TJpegSink*>(cinfo->client_data); }

void JpegInit(j_compress_ptr cinfo) {
  TJpegSink* sink = SinkOf(cinfo);
  sink->Dest.next_output_byte = sink->Buffer;
  sink->Dest.free_in_buffer = sizeof sink->Buffer;
}

// libjpeg offers no way to report a short device write, so the device's message is copied and
// control jumps straight to the setjmp in WriteJpeg32.
[[noreturn]] void JpegWriteFailed(j_compress_ptr cinfo) {
  TJpegSink* sink = SinkOf(cinfo);
  std::snprintf(sink->Message, sizeof sink->Message, "%s", sink->Out->errorString().toLocal8Bit().constData());
  std::longjmp(sink->Jump, 1);
}

boolean JpegFlush(j_compress_ptr cinfo) {
  TJpegSink* sink = SinkOf(cinfo);
  // libjpeg calls this only with the buffer full, so the whole buffer is written; any shorter
  // write is a failure.
  if (sink->Out->write(reinterpret_cast<const char*>(sink->Buffer), sizeof sink->Buffer) != qint64(sizeof sink->Buffer))
    JpegWriteFailed(cinfo);
  // Restarts at the buffer's front; returning TRUE tells libjpeg the space is free again.
  JpegInit(cinfo);
  return TRUE;
}

void JpegTerm(j_compress_ptr cinfo) {
  TJpegSink* sink = SinkOf(cinfo);
  // Buffer size less what is still free: with 1000 bytes free out of 65536, 64536 bytes go out.
  const qint64 n = qint64(sizeof sink->Buffer - sink->Dest.free_in_buffer);
  if (n > 0 && sink->Out->write(reinterpret_cast<const char*>(sink->Buffer), n) != n) JpegWriteFailed(cinfo);
}

// Replaces libjpeg's default error_exit, which would end the process; the formatted message goes
// into the sink.
[[noreturn]] void JpegError(j_common_ptr cinfo) {
  TJpegSink* sink = static_cast<TJpegSink*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, sink->Message);
  std::longjmp(sink->Jump, 1);
}

// Only RGB32 pictures, and ARGB32 ones Qt reports without an alpha channel, take the direct
// libjpeg path.
bool IsOpaque32(const QImage& image) {
  return image.format() == QImage::Format_RGB32 ||
         (image.format() == QImage::Format_ARGB32 && !image.hasAlphaChannel());
}

// The JFIF density Qt's writer puts in: the picture's own dots per inch.
int DpiOf(int dotsPerMeter) { return dotsPerMeter > 0 ? int(std::lround(dotsPerMeter * 0.0254)) : 0; }

// The density goes into the header only when both values fit its 16-bit fields, e.g. 300 by 300
// dpi; otherwise libjpeg's defaults stay.
bool WriteJpeg32(const QImage& image, int quality, int dpiX, int dpiY, QIODevice& out, QString& error) {
  auto sink = std::make_unique<TJpegSink>();
  sink->Out = &out;
  jpeg_compress_struct cinfo{};
  cinfo.client_data = sink.get();
  cinfo.err = jpeg_std_error(&sink->Err);
  sink->Err.error_exit = JpegError;
  // Nothing with a destructor lives between here and the longjmp targets.
  if (setjmp(sink->Jump)) {
    // Reached only through longjmp from JpegError or JpegWriteFailed; the compressor is released
    // and the message returned.
    jpeg_destroy_compress(&cinfo);
    error = QString::fromLocal8Bit(sink->Message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  sink->Dest.init_destination = JpegInit;
  sink->Dest.empty_output_buffer = JpegFlush;
  sink->Dest.term_destination = JpegTerm;
  cinfo.dest = &sink->Dest;
  cinfo.image_width = JDIMENSION(image.width());
  cinfo.image_height = JDIMENSION(image.height());
  // Four bytes a pixel match RGB32's rows; libjpeg ignores the fourth byte as X.
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;  // 0xAARRGGBB in memory on little-endian
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (dpiX > 0 && dpiY > 0 && dpiX <= 65535 && dpiY <= 65535) {
    // Unit 1 means dots per inch in the JFIF header.
    cinfo.density_unit = 1;
    cinfo.X_density = UINT16(dpiX);
    cinfo.Y_density = UINT16(dpiY);
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows go straight from the QImage without copying; libjpeg only reads them, so the const_cast
    // leaves the picture unchanged.
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Each encoder is a lambda holding its own copies of image and options, called once by
// WriteAtomically.
TEncoder EncoderFor(const QImage& image, TPictureFormat format, const TPictureWriteOptions& options) {
  // The direct path needs little-endian order, where RGB32's 0xAARRGGBB pixels lie in memory as B,
  // G, R, X.
  if (format == TPictureFormat::Jpeg && IsOpaque32(image) && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
    return [image, options](QIODevice& out, QString& error) {
      // A set JpegDensityDpi overrides the picture's own density; otherwise 11811 dots per metre
      // gives lround(299.9994) = 300 dpi.
      const int dpiX = options.JpegDensityDpi > 0 ? options.JpegDensityDpi : DpiOf(image.dotsPerMeterX());
      const int dpiY = options.JpegDensityDpi > 0 ? options.JpegDensityDpi : DpiOf(image.dotsPerMeterY());
      // Quality outside 1..100 is clamped, e.g. 0 becomes 1 and 120 becomes 100.
      return WriteJpeg32(image, std::clamp(options.JpegQuality, 1, 100), dpiX, dpiY, out, error);
    };
  if (format == TPictureFormat::Gif)
    return [image](QIODevice& out, QString& error) { return WriteGif(image, out, error); };
  return [image, format, options](QIODevice& out, QString& error) {
    QImage picture = image;
    // Works on a copy, so setting the density leaves the caller's picture as it was.
    if (format == TPictureFormat::Jpeg && options.JpegDensityDpi > 0) {
      // Dots per metre round back to exactly the asked dpi in the JFIF header.
      const int dpm = static_cast<int>(std::lround(options.JpegDensityDpi / 0.0254));
      // e.g. 300 dpi gives lround(11811.02) = 11811 dots per metre.
      picture.setDotsPerMeterX(dpm);
      picture.setDotsPerMeterY(dpm);
    }
    QImageWriter writer(&out, QtNameOf(format));
    if (format == TPictureFormat::Jpeg) writer.setQuality(std::clamp(options.JpegQuality, 1, 100));
    // canWrite is false when Qt has no writer for the format name or the device cannot be written.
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
  // Up to 100 random names are tried. O_EXCL never takes over an existing file, and any error
  // other than EEXIST is returned at once with errno set.
  const QFileInfo info(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A part of the name only, so a long name still leaves room for the suffix.
    tempName = info.absolutePath() + QStringLiteral("/.") + info.fileName().left(40) + QStringLiteral(".") +
               QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".part");
    const int fd = ::open(Encoded(tempName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // All names were taken: reported as EEXIST for the caller's fault mapping.
  errno = EEXIST;
  return -1;
}

// Moves from to to only when to does not exist yet, with errno set on failure; EEXIST tells
// WriteAtomically to ask for the next numbered name.
bool RenameNoReplace(const QString& from, const QString& to) {
  const QByteArray a = Encoded(from), b = Encoded(to);
  if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag or the call is unsupported, so a fallback is tried; any other
  // error is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link refuses an existing name too.
  if (::link(a.constData(), b.constData()) == 0) {
    ::unlink(a.constData());
    return true;
  }
  // EPERM or EOPNOTSUPP from link means the file system has no hard links.
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  // Neither (FAT sticks): the best left is to look first.
  struct stat st = {};
  // Any existing entry, even a dangling link since lstat does not follow it, is reported as
  // EEXIST, so the caller moves to the next name.
  if (::lstat(b.constData(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(a.constData(), b.constData()) == 0;
}

// Encodes into a temporary file and renames it to the target (or, with
// unique, to the first free one of the target's numbered names).
QString WriteAtomically(const QString& name, const QImage& image, const TPictureWriteOptions& options,
                        bool unique) {
  // A link is written through, as a plain write would, not replaced by a file.
  const QString target = !unique && QFileInfo(name).isSymLink() && !QFileInfo(name).symLinkTarget().isEmpty()
                              ? QFileInfo(name).symLinkTarget()
                              : name;
  // The format comes from the name asked for, not from a link's target.
  const TPictureFormat format = PictureFormatOf(name);
  if (format == TPictureFormat::Unknown)
    FailWrite(name, QStringLiteral("Cannot write picture \"%1\": unknown picture format \"%2\".")
                   .arg(name, QFileInfo(name).suffix()));
  if (image.isNull() || image.width() <= 0 || image.height() <= 0)
    FailWrite(name, QStringLiteral("Cannot write picture \"%1\": the picture is empty.").arg(name));
  const QFileInfo info(target);
  // Checked before opening, so a missing folder gets the NoFolder fault rather than whatever errno
  // open would leave.
  if (!QFileInfo(info.absolutePath()).isDir())
    FailWrite(name,
              QStringLiteral("Cannot write picture \"%1\": the folder \"%2\" does not exist.")
                  .arg(name, info.absolutePath()),
              TPictureFault::NoFolder);
  // In unique mode a folder of that name only makes UniqueFileName move on to a numbered name.
  if (!unique && info.isDir())
    FailWrite(name, QStringLiteral("Cannot write picture \"%1\": a folder has that name.").arg(name));

  QString temp;
  const int fd = CreateTempBeside(target, temp);
  if (fd < 0) {
    const int err = errno;
    FailWrite(name, QStringLiteral("Cannot write picture \"%1\": %2").arg(name, ErrnoText(err)),
              PictureFaultOfErrno(err));
  }
  // Removes the temporary file and throws, so no partial picture is left behind; the lambda never
  // returns.
  auto failAndClean = [&](const QString& why, int err) {
    ::unlink(Encoded(temp).constData());
    FailWrite(name, QStringLiteral("Cannot write picture \"%1\": %2").arg(name, why), PictureFaultOfErrno(err));
  };

  {
    QFile out;
    // DontCloseHandle keeps fd open after QFile closes; it is still needed for fchmod and its own
    // checked close.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      const int err = errno;
      ::close(fd);
      failAndClean(out.errorString(), err);
    }
    QString error;
    // Cleared so that an errno left over from earlier calls is not taken for the encoder's; a zero
    // errno maps to Other.
    errno = 0;
    const bool ok = EncoderFor(image, format, options)(out, error);
    // The encoder can succeed while QFile still holds buffered bytes; a failed flush counts as a
    // failed write too.
    const bool flushed = ok && out.flush() && out.error() == QFileDevice::NoError;
    if (!flushed) {
      const int err = errno;  // of the write that failed, when one did
      const QString why = !ok ? error : out.errorString();
      out.close();
      ::close(fd);
      failAndClean(why.isEmpty() ? QStringLiteral("the encoder failed.") : why, err);
    }
    out.close();
  }
  struct stat old = {};
  // Overwriting keeps the old file's permission bits, e.g. 0644 stays 0644, instead of the
  // temporary file's mode; only a regular file passes its bits on.
  if (!unique && ::stat(Encoded(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(fd, old.st_mode & 07777);
  // close can report a deferred write error, so its failure still discards the temporary file.
  if (::close(fd) != 0) {
    const int err = errno;
    failAndClean(ErrnoText(err), err);
  }

  if (!unique) {
    // rename replaces the target in one step, so readers see either the old picture or the new
    // one, never a partial file.
    if (::rename(Encoded(temp).constData(), Encoded(target).constData()) != 0) {
      const int err = errno;
      failAndClean(ErrnoText(err), err);
    }
    // The name asked for is returned, even when a link's target was written.
    return name;
  }
  // Each pass asks UniqueFileName again, so a name taken by another writer before the rename leads
  // on to the next free number.
  for (QString free = UniqueFileName(target);; free = UniqueFileName(target)) {
    if (RenameNoReplace(temp, free)) return free;
    const int err = errno;
    if (err != EEXIST) failAndClean(ErrnoText(err), err);
  }
}

const QString kNoMemory = QStringLiteral("there is not enough memory for it.");

// AInto: the picture goes into this bitmap (JPEG and PNG straight, the
// returned image a view of it; the others are copied by the caller).
QImage ReadWhole(const QString& name, Bitmap32* into = nullptr) {
  // A known extension is required; the content is then checked against it.
  const TPictureFormat format = PictureFormatOf(name);
  if (format == TPictureFormat::Unknown)
    Fail(name, QStringLiteral("Cannot read picture \"%1\": unknown picture format \"%2\".")
                   .arg(name, QFileInfo(name).suffix()));
  QFile file(name);
  if (QFileInfo(name).isDir() || !file.open(QIODevice::ReadOnly)) {
    const QFileInfo info(name);
    // The fault comes from the file system: a missing folder first, then an existing unreadable
    // file, otherwise Other.
    const TPictureFault fault = !QFileInfo(info.absolutePath()).isDir() ? TPictureFault::NoFolder
                                : info.exists() && !info.isReadable()   ? TPictureFault::NoPermission
                                                                        : TPictureFault::Other;
    Fail(name,
         QStringLiteral("Cannot open picture \"%1\": %2")
             .arg(name, file.exists() ? file.errorString() : QStringLiteral("no such file.")),
         fault);
  }
  const auto failWith = [&](const QString& why, TPictureFault fault) {
    Fail(name, QStringLiteral("Cannot read picture \"%1\": %2").arg(name, why), fault);
  };
  // Decoded by the extension's codec: content of another kind is named as such.
  const TPictureFormat content = FormatOfContent(file.peek(8));
  // e.g. a PNG saved as photo.jpg fails with "it is a PNG picture, not a JPEG one." and the
  // WrongKind fault.
  if (content != format) {
    const QString wanted = QString::fromLatin1(QtNameOf(format)).toUpper();
    failWith(content == TPictureFormat::Unknown
                 ? QStringLiteral("it is not a %1 picture.").arg(wanted)
                 : QStringLiteral("it is a %1 picture, not a %2 one.")
                       .arg(QString::fromLatin1(QtNameOf(content)).toUpper(), wanted),
             TPictureFault::WrongKind);
  }

  // JPEG and PNG through our own decoders: they check the header against the
  // budget, refuse data that ends early and write straight into the result.
  // The file is read through them a block at a time, never held whole.
  if (format == TPictureFormat::Jpeg || format == TPictureFormat::Png) {
    TPicturePreview whole;
    const QSize everything(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    preview::TPixelLimit limit;
    if (into)
      limit.Target = [into](int w, int h) {
        try {
          into->SetSize(w, h);
        } catch (const std::bad_alloc&) {
          return QImage();
        }
        return into->MutableView();
      };
    if (format == TPictureFormat::Jpeg)
      preview::DecodeJpeg(file, everything, whole, limit);
    else
      preview::DecodePng(file, everything, whole, limit);
    // A null image means the decoder failed; its Error and Fault are thrown as they are.
    if (whole.Image.isNull()) failWith(whole.Error, whole.Fault);
    return whole.Image;
  }

  TPicturePreview whole;
  // BMP, GIF and TIFF go through Qt's readers by format name.
  preview::DecodeWithQt(file, QtNameOf(format), whole, into != nullptr);
  if (whole.Image.isNull()) failWith(whole.Error, whole.Fault);
  return whole.Image;
}

// Wraps the bitmap's pixels without copying, as RGB32 so any alpha byte is ignored; the view is
// valid only while the bitmap is unchanged.
QImage OpaqueView(const Bitmap32& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                bitmap.StrideBytes(), QImage::Format_RGB32);
}

}  // namespace

// The limit is given in whole millions by integer division.
QString PixelBudgetReason(int64_t AWidth, int64_t AHeight) {
  return QStringLiteral("it declares %1 x %2 pixels; a picture may have at least one and at most %3 million.")
      .arg(AWidth)
      .arg(AHeight)
      .arg(kMaxPicturePixels / 1000000);
}

void CheckPixelBudget(const QString& AFileName, int64_t AWidth, int64_t AHeight) {
  // Anything WithinPixelBudget rejects is thrown as TooLarge.
  if (WithinPixelBudget(AWidth, AHeight)) return;
  Fail(AFileName, QStringLiteral("Cannot read picture \"%1\": %2").arg(AFileName, PixelBudgetReason(AWidth, AHeight)),
       TPictureFault::TooLarge);
}

TPictureFormat PictureFormatOf(const QString& AFileName) {
  // Case-insensitive: photo.JPG and photo.jpg both give Jpeg; a name without an extension gives
  // Unknown.
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  if (ext.isEmpty()) return TPictureFormat::Unknown;
  for (const TFormatRow& row : kFormats)
    for (const char* e : row.Extensions)
      if (ext == QLatin1String(e)) return row.Format;
  return TPictureFormat::Unknown;
}

QImage LoadPicture(const QString& AFileName) {
  try {
    // bad_alloc from any decoder becomes an EPictureError, so callers catch a single type.
    return ReadWhole(AFileName);
  } catch (const std::bad_alloc&) {
    Fail(AFileName, QStringLiteral("Cannot read picture \"%1\": %2").arg(AFileName, kNoMemory));
  }
}

void LoadPicture(const QString& AFileName, Bitmap32& ABitmap) {
  // Decoded into a bitmap of its own, so a failure leaves ABitmap as it was;
  // only BMP, GIF and TIFF pass through a second picture, within the memory limit.
  Bitmap32 picture;
  try {
    const QImage image = ReadWhole(AFileName, &picture);
    // When the decoder wrote into picture, image views its pixels and nothing is copied;
    // otherwise, or when picture stayed empty, image is copied in.
    if (image.constBits() != reinterpret_cast<const uchar*>(picture.Bits()) || picture.Empty())
      picture.FromImage(image);
  } catch (const std::bad_alloc&) {
    Fail(AFileName, QStringLiteral("Cannot read picture \"%1\": %2").arg(AFileName, kNoMemory));
  }
  // The swap happens only after success, so ABitmap never holds half a picture.
  std::swap(ABitmap, picture);
}

void SavePicture(const QImage& AImage, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  WriteAtomically(AFileName, AImage, AOptions, false);
}

void SavePicture(const Bitmap32& ABitmap, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  WriteAtomically(AFileName, OpaqueView(ABitmap), AOptions, false);
}

QString UniqueFileName(const QString& AFileName) {
  // A dangling link counts as taken, since exists follows links.
  if (!QFileInfo::exists(AFileName) && !QFileInfo(AFileName).isSymLink()) return AFileName;
  const QFileInfo info(AFileName);
  // The folder part is kept as written, relative or absolute.
  const QString folder = AFileName.left(AFileName.size() - info.fileName().size());
  const QString suffix = info.suffix();
  // e.g. scan.tar.jpg has suffix jpg and base scan.tar, so the candidates are scan.tar_2.jpg,
  // scan.tar_3.jpg and so on.
  const QString base = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
  // Numbering starts at 2 and has no upper bound.
  for (int n = 2;; ++n) {
    const QString name =
        folder + base + QStringLiteral("_") + QString::number(n) + (suffix.isEmpty() ? QString() : "." + suffix);
    if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
  }
}

// Returns the name actually written, which may be a numbered variant of AFileName.
QString SavePictureUnique(const QImage& AImage, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  return WriteAtomically(AFileName, AImage, AOptions, true);
}

QString SavePictureUnique(const Bitmap32& ABitmap, const QString& AFileName, const TPictureWriteOptions& AOptions) {
  return WriteAtomically(AFileName, OpaqueView(ABitmap), AOptions, true);
}

}  // namespace platform
