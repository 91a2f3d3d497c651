#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet {

struct ApplicationContext;

// Read-only view of a packed asset blob (written by desktop/tools/asset_packer).
// The blob stays where the linker put it; values are decompressed per request.
class AssetTable {
public:
  // Throws std::runtime_error when the blob is not a well-formed table.
  explicit AssetTable(std::span<const std::byte> blob);

  // Decompressed bytes of the entry whose path is exactly `exact_path`.
  // Text values stay cached once decompressed (see kCacheBudget).
  std::optional<std::string> get(std::string_view exact_path) const;
  // The same, always decompressing and caching nothing.
  std::optional<std::string> get_uncached(std::string_view exact_path) const;
  bool contains(std::string_view exact_path) const;

  // The compressed value as stored, for tools and tests.
  std::optional<std::span<const std::byte>> compressed(std::string_view exact_path) const;

  // "'sha256-<base64>'" of every script, sorted.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // The hash sources of one page's inline scripts and style elements, from the
  // page hash map; empty for a path that is no page.
  const std::vector<std::string>& page_hashes(std::string_view page) const;
  // What the policy of an answer for `page` allows: the script hashes, then
  // the page's own.
  std::vector<std::string> hashes_for_page(std::string_view page) const;

  // Every path, in the table's (sorted) order.
  std::vector<std::string_view> paths() const;
  std::size_t size() const { return count_; }

private:
  struct Record;
  const Record* find(std::string_view exact_path) const;
  std::string_view path_of(const Record& r) const;

  std::span<const std::byte> blob_;
  const Record* records_ = nullptr;
  std::size_t count_ = 0;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;

  // Scripts and the stylesheet are asked for on every page load and cost far
  // more to decompress than to copy; pictures are stored nearly raw and are not
  // worth the memory.
  static constexpr std::size_t kCacheBudget = 32u << 20;
  mutable std::mutex cache_lock_;
  mutable std::unordered_map<const Record*, std::string> cache_;
  mutable std::size_t cached_bytes_ = 0;
};

struct AssetAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> csp_header;  // value of "Content-Security-Policy"
  std::string served_path;                // the table entry that answered
};

// Answers a request of the page for a path of its own origin. `request_path` is
// the URI path as the webview gave it (still percent-encoded); a query or
// fragment is ignored. Never reads anything outside the context's table.
AssetAnswer answer_request(const ApplicationContext& context, std::string_view request_path);

// Content type by the bytes first (PNG, WebP), then by the path's extension.
std::string content_type_for(std::string_view path, std::string_view bytes);

// The policy with `hashes` appended to the sources of its script-src directive.
std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string>& hashes);

// Debug lines of the asset protocol go here; the shell installs its logging
// facade. Without a hook nothing is written.
using LogHook = void (*)(std::string_view category, std::string_view message);
void set_log_hook(LogHook hook);

// The table linked into the executable (target quillet_assets).
const AssetTable& embedded_assets();

}  // namespace quillet
