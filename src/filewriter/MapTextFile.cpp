#include "MapTextFile.h"

#include <QDir>
#include <QSaveFile>
#include <exception>
#include <new>
#include <optional>

#include "AnsiCodePage.h"
#include "MapText.h"
#include "QuilloryConfig.h"

namespace quillory {

namespace {

QString FailureMessage(const QString& path, const QString& reason) {
  return QStringLiteral("Could not write \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

// Hands every byte to the file and flushes it. A short write (some bytes taken, then the disk
// filled or the size limit hit) carries no reason of its own, so the rest is tried once more: that
// attempt fails outright and says why.
bool WriteWhole(QSaveFile& file, const std::string& bytes) {
  const char* data = bytes.data();
  auto left = static_cast<qint64>(bytes.size());
  while (left > 0) {
    const qint64 written = file.write(data, left);
    if (written <= 0) return false;
    data += written;
    left -= written;
  }
  return file.flush() || file.flush();
}

// The reason is taken from the first call that fails: once one has, the later ones fail too and
// often only say "Unknown error". Returns nothing on success.
std::optional<QString> Replace(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  // Without a temporary file beside the target there is no safe way to replace it, so never fall
  // back to writing the target in place (that would cut the old file on a failure).
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();

  // Qt buffers writes under 16 KiB and its commit() can miss a failed final flush, leaving an empty
  // or cut file in place of the old one. Checking the write and the flush first closes that gap.
  if (!WriteWhole(file, bytes)) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;  // The temporary file goes with `file`.
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

}  // namespace

WriteResult WriteMapTextFile(const QString& path, const MapInfo& info, std::u16string_view date) {
  WriteResult result;
  try {
    AnsiText ansi = CompileAnsiMapText(info, date, ProgramVersion, HomePageAddress);
    const std::optional<QString> reason = Replace(path, ansi.bytes);
    result.replaced = std::move(ansi.replaced);
    if (reason)
      result.message = FailureMessage(path, *reason);
    else
      result.ok = true;
  } catch (const std::bad_alloc&) {
    result.message = FailureMessage(path, QStringLiteral("Not enough memory"));
  } catch (const std::exception& e) {
    result.message = FailureMessage(path, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    result.message = FailureMessage(path, QStringLiteral("Unexpected error"));
  }
  return result;
}

}  // namespace quillory
