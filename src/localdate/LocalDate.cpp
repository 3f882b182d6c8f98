/*
 * Finds the text that the user's locale puts between the fields of a date and joins today's date
 * with it. On Windows the system gives the separator directly; elsewhere it is cut out of the C
 * library's date format, so the C locale must be set before the call. Wherever no usable separator
 * is found, a slash takes its place.
 */
#include "LocalDate.h"

#include <QDate>
#include <cctype>

#include "MapText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

namespace quillory {

namespace {

const QString kDefaultSeparator = QStringLiteral("/");

bool IsSeparatorChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The ASCII bound keeps out the bytes of multibyte characters, so the Latin-1 conversion of an
  // accepted separator is exact.
  return u < 0x80 && (std::ispunct(u) || c == ' ') && c != '%';
}

}  // namespace

QString DateSeparatorOfFormat(std::string_view format) {
  // Skip to the end of the first conversion: '%', flags, width, an E or O modifier, the letter.
  std::size_t i = format.find('%');
  if (i == std::string_view::npos) return kDefaultSeparator;
  ++i;
  while (i < format.size() && std::string_view("_-0^#").find(format[i]) != std::string_view::npos)
    ++i;
  while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
  if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
  if (i >= format.size()) return kDefaultSeparator;
  // Conversions that stand for a whole date.
  if (format[i] == 'F') return QStringLiteral("-");
  if (format[i] == 'D' || format[i] == 'x') return kDefaultSeparator;

  // For "%d.%m.%Y" i is 1 here, so start is 2, the next '%' is at 3 and the separator is ".".
  const std::size_t start = i + 1;
  const std::size_t end = format.find('%', start);
  if (end == std::string_view::npos || end == start) return kDefaultSeparator;
  const std::string_view separator = format.substr(start, end - start);
  for (const char c : separator)
    if (!IsSeparatorChar(c)) return kDefaultSeparator;
  return QString::fromLatin1(separator.data(), static_cast<qsizetype>(separator.size()));
}

QString LocaleDateSeparator() {
#ifdef _WIN32
  wchar_t buffer[8];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDATE, buffer, 8);
  // The count includes the terminating null: 0 is a failure and 1 an empty separator.
  if (n <= 1) return kDefaultSeparator;
  return QString::fromWCharArray(buffer, n - 1);
#else
  // QCoreApplication has set the C library's locale from the environment.
  return DateSeparatorOfFormat(nl_langinfo(D_FMT));
#endif
}

Text TodayText() {
  const QDate today = QDate::currentDate();
  return DateText({today.year(), today.month(), today.day()},
                  LocaleDateSeparator().toStdU16String());
}

}  // namespace quillory
