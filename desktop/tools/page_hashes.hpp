#pragma once

// Hash sources for the page's content policy, computed when the asset table is packed.
#include <string>
#include <string_view>
#include <vector>

namespace quillet::packing {

// "'sha256-<base64>'" of `text` exactly as given.
std::string hash_source(std::string_view text);

// The hash sources of a page's inline scripts (those without a src attribute)
// and style elements, in document order, each once. The text hashed is the
// element's text as a browser parses it (line ends normalised, character
// references left alone), so the hash matches what the browser checks.
std::vector<std::string> inline_hash_sources(std::string_view html);

}  // namespace quillet::packing
