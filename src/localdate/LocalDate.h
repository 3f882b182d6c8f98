#pragma once

#include <QString>
#include <string_view>

#include "MapInfo.h"

namespace quillory {

// The date separator of the user's locale: '/' under the default settings.
QString LocaleDateSeparator();

// The separator between the first two fields of a strftime date format such as "%d.%m.%Y"; '/'
// when it has none that is punctuation or space.
QString DateSeparatorOfFormat(std::string_view format);

// Today's local date as "mm/dd/yyyy", joined by the locale's date separator.
Text TodayText();

}  // namespace quillory
