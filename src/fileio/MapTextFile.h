#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <string_view>
#include <vector>

#include "MapInfo.h"
#include "MapText.h"
#include "MapTextReader.h"

namespace quillory {

// What a file looked like when it was looked at: enough to tell that something else wrote it since.
struct FileStamp {
  qint64 size = 0;
  qint64 modifiedNs = 0;  // modification time, in nanoseconds since the epoch
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct WriteResult {
  bool ok = false;
  // On failure: names the path and the system's reason, ready to show to the user.
  QString message;
  // Characters that the code page could not hold and that were written as '?' (in UTF-8: lone
  // surrogates, written as U+FFFD).
  std::vector<char32_t> replaced;
  // On success: the file as this write left it.
  FileStamp stamp;
};

// The message for a compile that ran out of memory, wherever it did.
QString NotEnoughMemoryMessage();

// The characters the code page could not hold, one line each ("U+00E9 é", the character itself
// where it prints), at most 20 and then "... and N more"; every line starts with a line break and
// `indent`.
QString ReplacedCharacterLines(const std::vector<char32_t>& replaced, const QString& indent);

// Compiles `info` for `date` with the program's version and home page, in the code page (or in
// UTF-8 after its byte order mark, every character kept) and writes it to `path`, durably:
// success is reported only once every byte and the new name are on the disk.
//
// An existing file is replaced atomically, keeping its owner, group, mode bits and extended
// attributes; where a replace cannot keep them (see the in-place rule in the source) the file is
// rewritten in place and its old text is put back on a failure. A symbolic link is written
// through to its target. Anything at `path` that is not a regular file is refused. On any failure
// the old file keeps its bytes and no temporary file is left behind. Never throws.
WriteResult WriteMapTextFile(const QString& path, const MapInfo& info, std::u16string_view date,
                             TextEncoding encoding = TextEncoding::Windows1252);
// The same for a form that is not needed afterwards, such as a snapshot of the window: once
// compiled, it is freed on another thread while the file is written.
WriteResult WriteMapTextFile(const QString& path, MapInfo&& info, std::u16string_view date,
                             TextEncoding encoding = TextEncoding::Windows1252);
// The same with the fields `held` holds taken from it, in place of info's (see HeldFields): the
// window's Compile, which so makes no copy of the description with CR LF nor of the lists' entries.
WriteResult WriteMapTextFile(const QString& path, const MapInfo& info, const HeldFields& held,
                             std::u16string_view date,
                             TextEncoding encoding = TextEncoding::Windows1252);

// The same layout in UTF-8 after a byte order mark, every character kept as typed: what reading it
// back gives is the form itself, whatever its script. Drafts of the form are kept so.
WriteResult WriteUtf8MapTextFile(const QString& path, const MapInfo& info,
                                 std::u16string_view date);

// Writes `bytes` to `path` as safely as a map text file is written. Never throws.
WriteResult WriteFileBytes(const QString& path, std::string_view bytes);

// The file at `path` (through symbolic links) as it is now; nothing if it cannot be looked at.
// One stat.
std::optional<FileStamp> CurrentStamp(const QString& path);

}  // namespace quillory
