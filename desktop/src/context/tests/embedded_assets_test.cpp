// The table linked into the program against the build output it was packed from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "quillet/context/application_context.hpp"
#include "test_support.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Keys have the form the table uses: a leading slash and forward slashes, so index.html at the top
// of the build becomes "/index.html". The map sorts them, which the path comparison below depends
// on.
std::map<std::string, fs::path> dist_files() {
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(QUILLET_DIST_DIR))
    if (e.is_regular_file()) files["/" + fs::relative(e.path(), QUILLET_DIST_DIR).generic_string()] = e.path();
  return files;
}

TEST(EmbeddedAssets, EveryValueDecompressesToItsFile) {
  const AssetTable& table = embedded_assets();
  const auto files = dist_files();
  ASSERT_GT(files.size(), 0u);
  const auto paths = table.paths();
  // Comparing whole key lists catches both a file left out of the table and an entry without a
  // file. It also requires paths() to be in ascending order.
  ASSERT_EQ(std::vector<std::string>(paths.begin(), paths.end()),
            [&] {
              std::vector<std::string> keys;
              for (const auto& [k, v] : files) keys.push_back(k);
              return keys;
            }());
  std::size_t mismatches = 0;
  for (const auto& [path, file] : files) {
    const auto value = table.get(path);
    ASSERT_TRUE(value) << path;
    if (*value != testing::read_file(file)) {
      ADD_FAILURE() << path << " differs from " << file;
      // Gives up at the eleventh mismatch, so a table packed from another build doesn't flood the
      // log.
      if (++mismatches > 10) break;
    }
  }
}

TEST(EmbeddedAssets, TextShrinksAndPicturesStayNearTheirSize) {
  const AssetTable& table = embedded_assets();
  for (const auto& [path, file] : dist_files()) {
    // Two bounds apply to the stored size. Text of 10000 bytes must take at most 4999, while an
    // incompressible file of 65536 bytes may grow to 65536 + 65 + 16 = 65617.
    const std::size_t stored = table.compressed(path)->size(), size = fs::file_size(file);
    const bool text = path.ends_with(".js") || path.ends_with(".css") || path.ends_with(".html");
    if (text && size > 4096) EXPECT_LT(stored * 2, size) << path;
    // Brotli's raw blocks cost a few bytes per 64 KiB at most.
    EXPECT_LE(stored, size + size / 1000 + 16) << path;
  }
}

TEST(EmbeddedAssets, ScriptHashesFollowTheBuild) {
  std::vector<std::string> expected;
  for (const auto& [path, file] : dist_files()) {
    if (!path.ends_with(".js")) continue;
    std::string text = testing::read_file(file);
    // Written with CR LF line ends: hashed in LF form; anything else as stored.
    std::size_t lf = 0, crlf = 0;
    // Counts line feeds and those preceded by a carriage return. "a\r\nb\n" gives 2 and 1, so
    // mixed text is hashed unchanged.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') ++lf, crlf += i > 0 && text[i - 1] == '\r';
    if (lf > 0 && crlf == lf)
      for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    expected.push_back(testing::sha256_source(text));
  }
  // The hashes were collected in path order, but the table reports them sorted by their own text.
  std::sort(expected.begin(), expected.end());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(embedded_assets().script_hashes(), expected);

  const ApplicationContext context = inner(embedded_assets());
  const AssetAnswer page = answer_request(context, "/");
  EXPECT_EQ(page.served_path, "/index.html");
  EXPECT_EQ(page.content_type, "text/html");
  ASSERT_TRUE(page.csp_header);
  const auto sources = testing::script_sources(*page.csp_header);
  // 'self', the script files, then the page's own inline code.
  const auto& own = embedded_assets().page_hashes("/index.html");
  // Fixes the length first, so the two range comparisons below cannot read past the end of
  // sources.
  ASSERT_EQ(sources.size(), 1 + expected.size() + own.size());
  EXPECT_EQ(sources[0], "'self'");
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sources.begin() + 1));
  EXPECT_TRUE(std::equal(own.begin(), own.end(), sources.begin() + 1 + expected.size()));
}

TEST(EmbeddedAssets, PageHashesHoldThePagesInlineCode) {
  // The page's early script is written as "<script>…</script>"; its hash must be allowed.
  const std::string page = testing::read_file(QUILLET_DIST_DIR "/index.html");
  const std::size_t open = page.find("<script>");
  ASSERT_NE(open, std::string::npos) << "the page has an inline script";
  // 8 is the length of "<script>". A policy hash covers exactly the text between the tags,
  // including its white space and line ends.
  const std::size_t begin = open + 8, end = page.find("</script>", begin);
  ASSERT_NE(end, std::string::npos);
  const auto& own = embedded_assets().page_hashes("/index.html");
  EXPECT_NE(std::find(own.begin(), own.end(), testing::sha256_source(page.substr(begin, end - begin))), own.end());
  // A quote, "sha256-" (7), 44 base64 characters for 32 bytes and a closing quote make 53.
  for (const auto& h : own) EXPECT_EQ(h.size(), 53u) << h;
}

}  // namespace
}  // namespace quillet
