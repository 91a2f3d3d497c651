#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Percent-decodes `bytes`; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view bytes);

// `bytes` as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The request path as a key relative to the table's root: query and fragment
// dropped, one trailing '/' removed, percent-decoded, leading '/' removed;
// empty becomes "index.html".
std::string table_relative_path(std::string_view request_path);

}  // namespace quillet
