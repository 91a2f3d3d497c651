/*
 * Reads files out of one packed, brotli-compressed blob without copying its index. The constructor
 * checks the header and each record, then builds the script hash lists; it throws on a malformed
 * index, so the lookups need no bounds checks of their own. Lookups go through a binary search
 * over the sorted records, and the value is then decoded or handed out compressed. After
 * construction only the cache of decoded values changes, under its own lock. The blob must outlive
 * the table and the views taken from it.
 */
#include "quillet/context/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "quillet/context/asset_blob.hpp"

namespace quillet {

// Adds no members, so the records in the blob can be read in place as an array of Record.
struct AssetTable::Record : blob::BlobRecord {};

namespace {

std::string_view text_at(std::span<const std::byte> blob, std::uint64_t offset, std::uint64_t size) {
  return {reinterpret_cast<const char*>(blob.data()) + offset, static_cast<std::size_t>(size)};
}

// Subtracts instead of adding because offset + size could wrap: offset 8 with size 2^64 - 4 would
// sum to 4 and seem to fit.
bool within(std::span<const std::byte> blob, std::uint64_t offset, std::uint64_t size) {
  return offset <= blob.size() && size <= blob.size() - offset;
}

}  // namespace

AssetTable::AssetTable(std::span<const std::byte> blob) : blob_(blob) {
  blob::BlobHeader header;
  if (blob.size() < sizeof header) throw std::runtime_error("asset table: truncated header");
  std::memcpy(&header, blob.data(), sizeof header);
  if (std::memcmp(header.magic, blob::kMagic, sizeof header.magic) != 0)
    throw std::runtime_error("asset table: bad magic");
  // The records are read through a cast pointer, so both the blob's address and the offset within
  // it must be aligned.
  if (header.records_offset % alignof(Record) != 0 ||
      reinterpret_cast<std::uintptr_t>(blob.data()) % alignof(Record) != 0)
    throw std::runtime_error("asset table: misaligned index");
  // The count is bounded first so that the multiplication after it cannot wrap: 2^61 records of 40
  // bytes would come out as 0.
  if (header.count > blob.size() / sizeof(Record) ||
      !within(blob, header.records_offset, header.count * sizeof(Record)) ||
      !within(blob, header.hashes_offset, header.hashes_size) ||
      !within(blob, header.pages_offset, header.pages_size))
    throw std::runtime_error("asset table: index out of bounds");
  records_ = reinterpret_cast<const Record*>(blob.data() + header.records_offset);
  count_ = static_cast<std::size_t>(header.count);

  // Check the index once, so lookups can trust it.
  for (std::size_t i = 0; i < count_; ++i) {
    const Record& r = records_[i];
    if (!within(blob, r.path_offset, r.path_size) || !within(blob, r.value_offset, r.value_size))
      throw std::runtime_error("asset table: entry out of bounds");
    // Strict order is what the binary search in find() relies on, and it also rules out duplicate
    // paths.
    if (i > 0 && !(path_of(records_[i - 1]) < path_of(r))) throw std::runtime_error("asset table: index not sorted");
  }

  std::string_view hashes = text_at(blob, header.hashes_offset, header.hashes_size);
  while (!hashes.empty()) {
    // The last hash may lack its newline: "a\nb" and "a\nb\n" both give two entries.
    const std::size_t end = std::min(hashes.find('\n'), hashes.size());
    script_hashes_.emplace_back(hashes.substr(0, end));
    hashes.remove_prefix(std::min(end + 1, hashes.size()));
  }

  // Per page: its path, its hash sources, an empty line; each line ends in '\n'.
  std::string_view pages = text_at(blob, header.pages_offset, header.pages_size);
  const auto next_line = [&pages] {
    const std::size_t end = pages.find('\n');
    if (end == std::string_view::npos) throw std::runtime_error("asset table: page hash map not terminated");
    const std::string_view line = pages.substr(0, end);
    pages.remove_prefix(end + 1);
    return line;
  };
  while (!pages.empty()) {
    const std::string_view page = next_line();
    if (page.empty()) throw std::runtime_error("asset table: page without a path in the page hash map");
    // A page listed twice gets both groups of hashes in one list, and a page without hashes gets
    // an empty list.
    std::vector<std::string>& list = page_hashes_[std::string(page)];
    for (std::string_view hash; !(hash = next_line()).empty();) list.emplace_back(hash);
  }
}

// An unknown page yields a shared empty list, so the returned reference is valid either way.
const std::vector<std::string>& AssetTable::page_hashes(std::string_view page) const {
  static const std::vector<std::string> none;
  const auto it = page_hashes_.find(page);
  return it == page_hashes_.end() ? none : it->second;
}

// Returns a fresh list, with the hashes common to all pages before the page's own.
std::vector<std::string> AssetTable::hashes_for_page(std::string_view page) const {
  std::vector<std::string> out = script_hashes_;
  const auto& own = page_hashes(page);
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

std::string_view AssetTable::path_of(const Record& r) const { return text_at(blob_, r.path_offset, r.path_size); }

const AssetTable::Record* AssetTable::find(std::string_view exact_path) const {
  const Record* end = records_ + count_;
  const Record* it =
      std::lower_bound(records_, end, exact_path, [this](const Record& r, std::string_view p) { return path_of(r) < p; });
  // lower_bound stops at the first path not below the one sought: looking for "/b" among "/a" and
  // "/c" lands on "/c", hence the equality test.
  return it != end && path_of(*it) == exact_path ? it : nullptr;
}

bool AssetTable::contains(std::string_view exact_path) const { return find(exact_path) != nullptr; }

std::optional<std::span<const std::byte>> AssetTable::compressed(std::string_view exact_path) const {
  const Record* r = find(exact_path);
  if (!r) return std::nullopt;
  // A view into the blob, still compressed; nothing is copied.
  return blob_.subspan(r->value_offset, r->value_size);
}

namespace {

std::string decompress(std::span<const std::byte> blob, const blob::BlobRecord& r, std::string_view path) {
  std::string out(static_cast<std::size_t>(r.original_size), '\0');
  std::size_t size = out.size();
  const auto result = BrotliDecoderDecompress(r.value_size, reinterpret_cast<const uint8_t*>(blob.data() + r.value_offset),
                                              &size, reinterpret_cast<uint8_t*>(out.data()));
  // size goes in as the buffer's capacity and comes back as the bytes written. Data longer than
  // original_size fails to decode, and shorter data is caught by the comparison.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != out.size())
    throw std::runtime_error("asset table: corrupt value for " + std::string(path));
  return out;
}

// Values that brotli shrank by a tenth or more.
bool worth_caching(const blob::BlobRecord& r) { return r.value_size * 10 < r.original_size * 9; }

}  // namespace

std::optional<std::string> AssetTable::get_uncached(std::string_view exact_path) const {
  const Record* r = find(exact_path);
  if (!r) return std::nullopt;
  return decompress(blob_, *r, exact_path);
}

std::optional<std::string> AssetTable::get(std::string_view exact_path) const {
  const Record* r = find(exact_path);
  if (!r) return std::nullopt;
  // Values that barely shrank are decoded on each call and use none of the cache budget: 1000
  // bytes stored as 950 give 9500 < 9000, which is false.
  if (!worth_caching(*r)) return decompress(blob_, *r, exact_path);
  {
    // The lock covers only the lookup, so a slow decode does not hold up other threads. Two
    // threads may then decode the same value at once.
    std::lock_guard lock(cache_lock_);
    if (const auto it = cache_.find(r); it != cache_.end()) return it->second;
  }
  std::string value = decompress(blob_, *r, exact_path);
  std::lock_guard lock(cache_lock_);
  // If another thread stored the value first, emplace inserts nothing and the bytes are not
  // counted twice. Nothing is evicted here: a value that would exceed the budget is returned
  // uncached.
  if (cached_bytes_ + value.size() <= kCacheBudget && cache_.emplace(r, value).second) cached_bytes_ += value.size();
  return value;
}

// The views point into the blob and come in the index's byte order.
std::vector<std::string_view> AssetTable::paths() const {
  std::vector<std::string_view> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.push_back(path_of(records_[i]));
  return out;
}

}  // namespace quillet
