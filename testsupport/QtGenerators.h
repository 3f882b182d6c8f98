#pragma once

#include <QString>
#include <QStringList>

#include "Generators.h"

// The generated texts as the window's controls take them.
namespace quillory::testsupport {

inline QStringList ToStringList(const EntryList& entries) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(entries.size()));
  for (const Text& entry : entries) list << QString::fromStdU16String(entry);
  return list;
}

}  // namespace quillory::testsupport
