/*
 * Checks the asset table in two ways: the fixture's table is compared with the files on disk, and
 * a minimal blob built by hand is read whole, then broken in one place at a time to provoke
 * std::runtime_error. For the second kind tiny_blob makes the bytes, aligned copies them into
 * words, and the AssetTable is given a span over those words. The words must outlive the table,
 * which keeps the span and not a copy.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <set>

#include "quillet/context/asset_blob.hpp"
#include "test_support.hpp"

namespace quillet {
namespace {

using testing::fixture_assets;
namespace fs = std::filesystem;

TEST(AssetTable, HoldsEveryFileUnderItsSlashPath) {
  std::set<std::string> files;
  // generic_string() uses '/' as separator on every platform, which is how the table's keys are
  // written.
  for (const auto& e : fs::recursive_directory_iterator(QUILLET_FIXTURE_DIST))
    if (e.is_regular_file()) files.insert("/" + fs::relative(e.path(), QUILLET_FIXTURE_DIST).generic_string());
  const auto paths = fixture_assets().paths();
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), files);
  // The set above would hide a path stored twice; the count does not.
  EXPECT_EQ(fixture_assets().size(), files.size());
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST(AssetTable, RepeatedReadsGiveTheFile) {
  // The second read of a text value comes from the cache.
  const AssetTable& t = fixture_assets();
  for (std::string_view path : t.paths()) {
    SCOPED_TRACE(std::string(path));
    const std::string file = testing::read_file(std::string(QUILLET_FIXTURE_DIST) + std::string(path));
    EXPECT_EQ(t.get(path), file);
    EXPECT_EQ(t.get(path), file);
    EXPECT_EQ(t.get_uncached(path), file);
  }
}

TEST(AssetTable, LookupIsExact) {
  const AssetTable& t = fixture_assets();
  EXPECT_TRUE(t.get("/notes.txt"));
  for (const char* miss : {"notes.txt", "/notes.tx", "/notes.txt ", "/NOTES.TXT", "/notes.txt/", "/", "", "/assets",
                           "/assets/"})
    EXPECT_FALSE(t.get(miss)) << miss;
  // Length 11 takes in the NUL after the ten characters of the name, and that longer key must not
  // match the entry.
  EXPECT_FALSE(t.get(std::string_view("/notes.txt\0", 11)));
}

TEST(AssetTable, StoredValueIsNotThePlainText) {
  const AssetTable& t = fixture_assets();
  auto value = t.compressed("/assets/app-Ab12.js");
  ASSERT_TRUE(value);
  // The stored value is not the plain text, and decompresses back to it.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(value->data()), value->size()),
            testing::read_file(std::string(QUILLET_FIXTURE_DIST) + "/assets/app-Ab12.js"));
  EXPECT_FALSE(t.compressed("/missing"));
}

std::vector<std::uint64_t> aligned(const std::string& bytes) {
  // Rounds up to whole words: 13 bytes take (13 + 7) / 8 = 2. The spare bytes stay zero and are
  // not part of the blob, so callers pass the real size separately. A std::uint64_t buffer also
  // gives the start its alignment.
  std::vector<std::uint64_t> words((bytes.size() + 7) / 8);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

std::string tiny_blob(std::string_view pages = {}) {
  // Header, one record, path "/a", no script hashes, `pages` as the page hash
  // map, a one-byte brotli stream (empty file).
  blob::BlobHeader h{};
  std::memcpy(h.magic, blob::kMagic, 8);
  h.count = 1;
  h.records_offset = sizeof h;
  // The 2 is the length of "/a". The hash list is empty, so the page map starts at the same
  // offset.
  h.hashes_offset = sizeof h + sizeof(blob::BlobRecord) + 2;
  h.hashes_size = 0;
  h.pages_offset = h.hashes_offset;
  h.pages_size = pages.size();
  blob::BlobRecord r{sizeof h + sizeof r, 2, h.pages_offset + pages.size(), 1, 0};
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out.append(reinterpret_cast<const char*>(&r), sizeof r);
  out += "/a";
  out += pages;
  out += '\x06';  // brotli: empty last meta-block
  return out;
}

AssetTable table_of(const std::vector<std::uint64_t>& words, std::size_t size) {
  // AssetTable holds a std::mutex and can be neither copied nor moved; returning the temporary
  // directly constructs it in the caller's variable.
  return AssetTable(std::span(reinterpret_cast<const std::byte*>(words.data()), size));
}

TEST(AssetTable, ReadsAWellFormedBlob) {
  const auto words = aligned(tiny_blob());
  const AssetTable t(std::span(reinterpret_cast<const std::byte*>(words.data()), tiny_blob().size()));
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.get("/a"), std::string());
  EXPECT_TRUE(t.script_hashes().empty());
  EXPECT_TRUE(t.page_hashes("/index.html").empty());
}

TEST(AssetTable, ReadsThePageHashMap) {
  // Each page is a path line, its hash lines and an empty line; /b.html is a page without hashes.
  const std::string b = tiny_blob("/a.html\n'h1'\n'h2'\n\n/b.html\n\n/c/index.html\n'h3'\n\n");
  const auto words = aligned(b);
  const AssetTable t = table_of(words, b.size());
  EXPECT_EQ(t.page_hashes("/a.html"), (std::vector<std::string>{"'h1'", "'h2'"}));
  EXPECT_TRUE(t.page_hashes("/b.html").empty());
  EXPECT_EQ(t.page_hashes("/c/index.html"), (std::vector<std::string>{"'h3'"}));
  EXPECT_TRUE(t.page_hashes("/a").empty()) << "no page";
  EXPECT_EQ(t.get("/a"), std::string()) << "values still found after the map";
}

TEST(AssetTable, RefusesAMalformedPageHashMap) {
  // In turn: no empty line closing the page, no line end at all, an empty path, and one empty line
  // too many.
  for (const char* pages : {"/a.html\n'h1'\n", "/a.html", "\n", "/a.html\n\n\n"}) {
    SCOPED_TRACE(pages);
    const std::string b = tiny_blob(pages);
    const auto words = aligned(b);
    EXPECT_THROW(table_of(words, b.size()), std::runtime_error);
  }
}

TEST(AssetTable, RefusesMalformedBlobs) {
  struct Case {
    const char* what;
    std::size_t offset;  // byte to change, or the size to cut to
    bool cut;
  };
  const Case cases[] = {
      {"bad magic", 0, false},
      {"truncated header", 20, true},
      {"truncated index", 60, true},
      {"record count beyond the blob", 8, false},
      {"page hash map beyond the blob", offsetof(blob::BlobHeader, pages_offset), false},
      {"path beyond the blob", sizeof(blob::BlobHeader) + 8, false},
      {"value beyond the blob", sizeof(blob::BlobHeader) + 24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = tiny_blob();
    // A cut keeps the first `offset` bytes. Otherwise the byte at `offset` becomes 0x7f, which
    // spoils the magic or makes a count, offset or size reach beyond the blob.
    if (c.cut) b.resize(c.offset);
    else b[c.offset] = static_cast<char>(0x7f);
    const auto words = aligned(b);
    EXPECT_THROW(AssetTable(std::span(reinterpret_cast<const std::byte*>(words.data()), b.size())), std::runtime_error);
  }
}

TEST(AssetTable, CorruptValueIsAnErrorNotWrongBytes) {
  std::string b = tiny_blob();
  // The value is the last byte, so only the compressed stream is damaged: the constructor still
  // accepts the blob and the error comes from get().
  b.back() = '\xff';
  const auto words = aligned(b);
  const AssetTable t(std::span(reinterpret_cast<const std::byte*>(words.data()), b.size()));
  EXPECT_THROW(t.get("/a"), std::runtime_error);
}

}  // namespace
}  // namespace quillet
