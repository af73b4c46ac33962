#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>

namespace xmltv {

// Unix seconds of a guide time: YYYYMMDDhh[mm[ss]] (missing minutes or seconds are zero), then an
// optional numeric offset +hhmm / -hhmm (none means UTC). A zone name, a malformed or impossible
// date gives nothing: a programme is never placed on a guessed time.
std::optional<qint64> parseTime(std::string_view text);

} // namespace xmltv
