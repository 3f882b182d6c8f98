#pragma once

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "MapInfo.h"

namespace quillory {

namespace printing {

// ASCII as it stands, line breaks and quotes escaped, everything else as \uXXXX, so a failure
// message shows exactly which code units differ.
inline void PrintQuoted(std::ostream& out, std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out << '"';
  for (const char16_t c : text) {
    switch (c) {
      case u'\r':
        out << "\\r";
        break;
      case u'\n':
        out << "\\n";
        break;
      case u'\t':
        out << "\\t";
        break;
      case u'"':
        out << "\\\"";
        break;
      case u'\\':
        out << "\\\\";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out << static_cast<char>(c);
        } else {
          out << "\\u" << kHex[(c >> 12) & 0xF] << kHex[(c >> 8) & 0xF] << kHex[(c >> 4) & 0xF]
              << kHex[c & 0xF];
        }
    }
  }
  out << '"';
}

inline void PrintField(std::ostream& out, const Text& text) { PrintQuoted(out, text); }

inline void PrintField(std::ostream& out, const EntryList& entries) {
  out << '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out << ", ";
    PrintQuoted(out, entries[i]);
  }
  out << ']';
}

}  // namespace printing

// Every field on a line of its own, named, in the order of the form's field list.
inline std::string Describe(const MapInfo& info) {
  std::ostringstream out;
  out << "MapInfo {";
  for (const Field& field : kFields) {
    out << "\n  " << field.name << ": ";
    if (field.list != nullptr)
      printing::PrintField(out, info.*field.list);
    else
      printing::PrintField(out, info.*field.text);
  }
  out << "\n}";
  return out.str();
}

// GoogleTest's printer for MapInfo, found by argument-dependent lookup.
inline void PrintTo(const MapInfo& info, std::ostream* out) { *out << Describe(info); }

}  // namespace quillory
