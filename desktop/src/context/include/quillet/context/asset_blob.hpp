#pragma once

// Layout of the packed asset blob, shared by the packer and the reader.
// Little-endian, every offset from the start of the blob:
//   BlobHeader
//   BlobRecord[count], sorted by path bytes
//   path texts, script-hash texts (joined by '\n'), page hash map (see
//   asset_packer), compressed values
#include <cstdint>

namespace quillet::blob {

inline constexpr char kMagic[8] = {'Q', 'L', 'A', 'S', 'S', 'E', 'T', '2'};

struct BlobHeader {
  char magic[8];
  std::uint64_t count;
  std::uint64_t records_offset;
  std::uint64_t hashes_offset;
  std::uint64_t hashes_size;
  std::uint64_t pages_offset;
  std::uint64_t pages_size;
};

struct BlobRecord {
  std::uint64_t path_offset;
  std::uint64_t path_size;
  std::uint64_t value_offset;
  std::uint64_t value_size;     // compressed
  std::uint64_t original_size;  // decompressed
};

static_assert(sizeof(BlobHeader) == 56 && sizeof(BlobRecord) == 40);

}  // namespace quillet::blob
