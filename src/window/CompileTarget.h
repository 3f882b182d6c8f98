#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "MapTextFile.h"
#include "MapTextReader.h"

namespace quillory {

// What the window knows of the files it works with: the one Compile writes and how, and where
// Save As starts. A draft keeps it beside the form, so that a restored form writes where it did.
struct CompileTarget {
  // The file Compile writes: the one a Save As chose, or a file of the program's own layout that
  // was opened; empty when there is none.
  QString path;
  // How Compile writes it: in the code page, or in UTF-8 once the user chose it for that file or
  // it was opened in UTF-8.
  TextEncoding encoding = TextEncoding::Windows1252;
  // The file as this program last wrote or opened it; nothing before.
  std::optional<FileStamp> written;
  // The last file compiled or opened, where the next Save As starts.
  QString lastUsed;
  // Save As suggests a name from Map Filename rather than lastUsed's: after New, and after
  // opening a readme filled in by hand, which Compile does not write over.
  bool nameFromMapFile = false;
  // New made the form and nothing has been written since: the first Compile asks before it
  // writes the new map over the last one's file.
  bool newMap = false;

  QJsonObject ToJson() const;
  static CompileTarget FromJson(const QJsonObject& json);
  // "castle.txt[*] - QRY -- Quillory" ("[*]" where the modified mark goes, and " (UTF-8)" after
  // the name for a UTF-8 file), or the program's name alone when there is no file.
  QString WindowTitle() const;
};

}  // namespace quillory
