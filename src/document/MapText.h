#pragma once

#include <optional>
#include <string_view>

#include "AnsiCodePage.h"
#include "MapInfo.h"
#include "Version.h"

namespace quillory {

// Major, a full stop, then minor and revision with nothing between them: 1.10 for 1, 1, 0.
Text VersionText(VersionNumbers version = ProgramVersion);

// Removes leading and trailing space characters (code 32) only; tabs and line breaks stay.
Text TrimSpaces(std::u16string_view s);

struct CalendarDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

// "mm/dd/yyyy" with the given separator in place of the slashes.
Text DateText(CalendarDate date, std::u16string_view separator);

// The complete text of a map text file, every line ended by CR LF. Pure: the date, the version and
// the home page come in as arguments.
Text CompileMapText(const MapInfo& info, std::u16string_view date, VersionNumbers version,
                    std::u16string_view homePage);

// The bytes of the map text file: what ToAnsiCodePage(CompileMapText(...)) gives, built in one
// pass straight into the code page. With ReplacedPlaces::Kept, it also lists where each replaced
// character's '?' stands.
AnsiText CompileAnsiMapText(const MapInfo& info, std::u16string_view date, VersionNumbers version,
                            std::u16string_view homePage,
                            ReplacedPlaces places = ReplacedPlaces::NotKept);

// The UTF-8 byte order mark that starts a map text file in UTF-8: no reader can take the file
// for the code page.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The same layout in UTF-8, after the byte order mark: every character as typed, the same bytes
// as the code page's for ASCII text. A lone surrogate, which no encoding holds, becomes U+FFFD
// and is listed in `replaced`.
AnsiText CompileUtf8MapText(const MapInfo& info, std::u16string_view date, VersionNumbers version,
                            std::u16string_view homePage);

// A description as a multi-line text box holds it: each line break a paragraph separator (U+2029)
// or a line separator (U+2028) where the form's Description holds CR LF.
struct BoxLines {
  std::u16string_view text;
};

// A list's entries held elsewhere, such as in a list box: `count` of them, the i-th `at(list, i)`.
struct EntryViews {
  const void* list = nullptr;
  std::size_t count = 0;
  std::u16string_view (*at)(const void* list, std::size_t i) = nullptr;

  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  std::u16string_view operator[](std::size_t i) const { return at(list, i); }
};

// Fields of a form taken as the window's controls hold them, each in place of its field of the
// MapInfo compiled with them: the description always, a list when it is given.
struct HeldFields {
  HeldFields(BoxLines boxDescription) : description(boxDescription) {}  // NOLINT: implicit
  BoxLines description;
  std::optional<EntryViews> credits;
  std::optional<EntryViews> knownBugs;
  std::optional<EntryViews> otherMaps;
};

// CompileAnsiMapText and CompileUtf8MapText with fields taken from `held`, not from `info` (whose
// fields they stand for are not read): the same bytes as for info holding them, the description
// with every separator in it written as CR LF. A compile straight from the controls' text needs
// no copy of it.
AnsiText CompileAnsiMapText(const MapInfo& info, const HeldFields& held, std::u16string_view date,
                            VersionNumbers version, std::u16string_view homePage);
AnsiText CompileUtf8MapText(const MapInfo& info, const HeldFields& held, std::u16string_view date,
                            VersionNumbers version, std::u16string_view homePage);

// The same bytes as CompileAnsiMapText and CompileUtf8MapText (with `held` when it is not null),
// handed to `sink` a piece at a time as they are built, so that a file of any size is written
// with no copy of it whole in memory. Gives the characters that were replaced, as the compile's
// `replaced` does. What the sink throws stops the compile and reaches the caller.
std::vector<char32_t> StreamAnsiMapText(ByteSink& sink, const MapInfo& info, const HeldFields* held,
                                        std::u16string_view date, VersionNumbers version,
                                        std::u16string_view homePage);
std::vector<char32_t> StreamUtf8MapText(ByteSink& sink, const MapInfo& info, const HeldFields* held,
                                        std::u16string_view date, VersionNumbers version,
                                        std::u16string_view homePage);

}  // namespace quillory
