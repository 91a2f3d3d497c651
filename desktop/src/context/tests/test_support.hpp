#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quillet/context/asset_table.hpp"

namespace quillet::testing {

const AssetTable& fixture_assets();

std::string read_file(const std::filesystem::path& file);
// "'sha256-<base64>'" of `text`, computed independently of the packer.
std::string sha256_source(const std::string& text);
// The script-src sources of a policy text, in order.
std::vector<std::string> script_sources(const std::string& policy);

}  // namespace quillet::testing
