/*
 * Checks how a request path becomes an answer: which table entry serves it, its bytes and content
 * type, what is logged and which script hashes its policy carries. The tests share one context
 * over the fixture table and compare answers with that table, with the files under
 * QUILLET_FIXTURE_DIST or with hashes computed here. The log tests share the global `logged`, so
 * each clears it before installing the hook and removes the hook again before its ASSERT.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "quillet/context/application_context.hpp"
#include "test_support.hpp"

namespace quillet {
namespace {

using testing::fixture_assets;

// A table path written as a request path: only '%' needs escaping here.
std::string as_request(std::string_view table_path) {
  // The entry "/%41.txt" has to be sent as "/%2541.txt"; sent as it stands it would decode to
  // "/A.txt". Spaces and non-ASCII bytes pass through the decoder unchanged.
  std::string out;
  for (char c : table_path) out += c == '%' ? std::string("%25") : std::string(1, c);
  return out;
}

const ApplicationContext& fixture_context() {
  // Built on the first call and then shared by the tests, which only read it.
  static const ApplicationContext context = inner(fixture_assets());
  return context;
}

// `served` is the expected table entry. A path with no entry of its own may be answered by the
// same name plus ".html" ("/docs") or by the "/index.html" below it ("/guide"); otherwise the root
// page answers, with status 200 rather than an error.
struct PathCase {
  const char* request;
  const char* served;
};

// Request paths as the webview hands them over (still percent-encoded).
const PathCase kPathCases[] = {
    {"/", "/index.html"},
    {"", "/index.html"},
    {"/index.html", "/index.html"},
    {"/admin", "/index.html"},
    {"/admin/", "/index.html"},
    {"/admin/users", "/index.html"},
    {"/notes.txt", "/notes.txt"},
    {"/notes.txt/", "/notes.txt"},
    {"/notes.txt?v=2", "/notes.txt"},
    {"/notes.txt#top", "/notes.txt"},
    {"/docs", "/docs.html"},
    {"/docs/", "/docs.html"},
    {"/guide", "/guide/index.html"},
    {"/guide/", "/guide/index.html"},
    {"/assets/noto/1f600-a.webp", "/assets/noto/1f600-a.webp"},
    {"/assets/noto/1f600%2Da.webp", "/assets/noto/1f600-a.webp"},
    {"/assets/noto/1f600%2da.webp", "/assets/noto/1f600-a.webp"},
    {"/%61ssets/style.css", "/assets/style.css"},
    {"/name%20with%20space.txt", "/name with space.txt"},
    {"/%D0%BA%D0%BB%D1%8E%D1%87.txt", "/ключ.txt"},
    // Decoded once only: "%2541" is the file named "%41.txt", not "A.txt".
    {"/%2541.txt", "/%41.txt"},
    {"/%41.txt", "/index.html"},
    // A '%' without two hex digits stays as it is.
    {"/%4", "/index.html"},
    // Bytes that are not UTF-8 are replaced by U+FFFD, not refused.
    {"/%FF.txt", "/\xEF\xBF\xBD.txt"},
    {"/%C0%AF.txt", "/index.html"},
    // Never outside the table: dot segments and NUL bytes name no entry.
    {"/..", "/index.html"},
    {"/../CMakeLists.txt", "/index.html"},
    {"/assets/../notes.txt", "/index.html"},
    {"/assets/%2e%2e/notes.txt", "/index.html"},
    {"/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/index.html"},
    {"//notes.txt", "/index.html"},
    {"/notes.txt%00", "/index.html"},
    {"/notes.txt%00.png", "/index.html"},
    {"/index.html%00", "/index.html"},
};

TEST(AssetAnswer, RequestPathFindsItsEntry) {
  const auto page = *fixture_assets().get("/index.html");
  for (const auto& c : kPathCases) {
    SCOPED_TRACE(c.request);
    const AssetAnswer answer = answer_request(fixture_context(), c.request);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.served_path, c.served);
    EXPECT_EQ(answer.body, *fixture_assets().get(c.served));
  }
  EXPECT_EQ(answer_request(fixture_context(), "/admin").body, page);
}

TEST(AssetAnswer, BodyIsTheFileByteForByte) {
  for (std::string_view path : fixture_assets().paths()) {
    SCOPED_TRACE(std::string(path));
    EXPECT_EQ(answer_request(fixture_context(), as_request(path)).body,
              testing::read_file(std::string(QUILLET_FIXTURE_DIST) + std::string(path)));
  }
}

// LogHook is a plain function pointer and cannot capture anything, so the messages land in this
// global.
std::vector<std::string> logged;
void remember_log(std::string_view category, std::string_view message) {
  logged.push_back(std::string(category) + ": " + std::string(message));
}

TEST(AssetAnswer, PageInPlaceOfUnknownPathIsLogged) {
  logged.clear();
  set_log_hook(&remember_log);
  // An entry found under its own name writes no line, so what is logged afterwards comes from the
  // fallback.
  answer_request(fixture_context(), "/notes.txt");
  EXPECT_TRUE(logged.empty());
  answer_request(fixture_context(), "/admin");
  // Removed before the ASSERT, which returns from the test on failure and would leave the hook
  // installed for later tests.
  set_log_hook(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("/admin"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("/index.html"), std::string::npos) << logged[0];
  answer_request(fixture_context(), "/admin");
  EXPECT_EQ(logged.size(), 1u);
}

TEST(AssetAnswer, LoggedPathCannotBreakTheLine) {
  logged.clear();
  set_log_hook(&remember_log);
  // %0A and %00 decode to a real line feed and NUL, which the log must show as the visible text
  // \x0A and \x00.
  answer_request(fixture_context(), "/x%0Aforged%00line");
  set_log_hook(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end at it.
  EXPECT_EQ(logged[0].find_first_of(std::string("\n\0", 2)), std::string::npos);
  EXPECT_NE(logged[0].find("/x\\x0Aforged\\x00line"), std::string::npos) << logged[0];
}

struct TypeCase {
  const char* path;
  const char* type;
};

const TypeCase kTypeCases[] = {
    {"/index.html", "text/html"},
    {"/docs.html", "text/html"},
    {"/assets/app-Ab12.js", "text/javascript"},
    {"/service-worker.js", "text/javascript"},
    {"/assets/style.css", "text/css"},
    {"/logo.svg", "image/svg+xml"},
    {"/data.json", "application/json"},
    {"/notes.txt", "text/plain"},
    {"/table.csv", "text/csv"},
    {"/assets/badge.png", "image/png"},
    {"/assets/noto/1f600-a.webp", "image/webp"},
    // The bytes decide before the name does.
    {"/looks-like.txt", "image/png"},
    {"/assets/noto/picture.bin", "image/webp"},
    {"/LICENSE", "application/octet-stream"},
    {"/manifest.webmanifest", "application/manifest+json"},
};

TEST(AssetAnswer, ContentType) {
  for (const auto& c : kTypeCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(answer_request(fixture_context(), c.path).content_type, c.type);
  }
  // Four bytes are too few for the WebP signature, and the extension .webp alone does not make the
  // type image/webp.
  EXPECT_EQ(content_type_for("/short.webp", "RIFF"), "application/octet-stream");
  // The length is given because the literal holds NULs: 4 bytes of "RIFF", 4 NULs and 8 bytes of
  // "WEBPVP8 " make 16.
  EXPECT_EQ(content_type_for("/a.txt", std::string_view("RIFF\0\0\0\0WEBPVP8 ", 16)), "image/webp") << "sniffed before the name";
}

std::vector<std::string> fixture_script_hashes() {
  const std::string dist = QUILLET_FIXTURE_DIST;
  std::string worker = testing::read_file(dist + "/service-worker.js");
  // Turns CR LF into LF by dropping the CR, since the table is expected to hold the hash of the
  // worker with LF line ends. Each erase shortens the text, so the loop ends.
  for (std::size_t at; (at = worker.find("\r\n")) != std::string::npos;) worker.erase(at, 1);
  // A script with LF line ends and one CR LF inside a string hashes as stored.
  std::vector<std::string> hashes = {testing::sha256_source(testing::read_file(dist + "/assets/app-Ab12.js")),
                                     testing::sha256_source(testing::read_file(dist + "/assets/mixed-Cd34.js")),
                                     testing::sha256_source(worker)};
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

TEST(AssetAnswer, ScriptHashesOfEveryScript) {
  EXPECT_EQ(fixture_assets().script_hashes(), fixture_script_hashes());
  const std::string raw_worker = testing::read_file(std::string(QUILLET_FIXTURE_DIST) + "/service-worker.js");
  // Both fixtures must still contain CR LF, or the hash comparison would pass without testing how
  // line ends are treated.
  ASSERT_NE(raw_worker.find("\r\n"), std::string::npos) << "the fixture keeps CR LF line ends";
  ASSERT_NE(testing::read_file(std::string(QUILLET_FIXTURE_DIST) + "/assets/mixed-Cd34.js").find("\r\n"),
            std::string::npos);
  const auto& hashes = fixture_assets().script_hashes();
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), testing::sha256_source(raw_worker)), 0);
  // "'sha256-" takes 8 characters, the base64 of 32 bytes takes 44 and the closing quote 1, which
  // makes 53.
  for (const auto& h : hashes) EXPECT_EQ(h.size(), 53u) << h;
}

// The inline code of the fixture's pages, as written there.
const std::map<std::string_view, std::vector<std::string>> kFixturePageCode = {
    {"/docs.html", {"p > b { color: red }", "document.title = \"docs\";"}},
    {"/guide/index.html", {}},
    {"/index.html", {}},
};

TEST(AssetAnswer, PageHashMapHoldsEachPagesInlineCode) {
  std::vector<std::string_view> pages;
  for (std::string_view path : fixture_assets().paths())
    if (path.ends_with(".html")) pages.push_back(path);
  // A page added to the fixture without its code listed above fails here; the loop below visits
  // only the listed pages and would miss it.
  ASSERT_EQ(pages.size(), kFixturePageCode.size());
  for (const auto& [page, code] : kFixturePageCode) {
    SCOPED_TRACE(std::string(page));
    std::vector<std::string> expected;
    for (const auto& text : code) expected.push_back(testing::sha256_source(text));
    // Order counts: for docs.html the hash of the style text comes before that of the script, as
    // listed above.
    EXPECT_EQ(fixture_assets().page_hashes(page), expected);
    std::vector<std::string> all = fixture_script_hashes();
    all.insert(all.end(), expected.begin(), expected.end());
    EXPECT_EQ(fixture_assets().hashes_for_page(page), all);
  }
  EXPECT_TRUE(fixture_assets().page_hashes("/assets/app-Ab12.js").empty());
}

TEST(AssetAnswer, PolicyHeaderOnlyOnHtmlAnswers) {
  for (std::string_view path : fixture_assets().paths()) {
    SCOPED_TRACE(std::string(path));
    const AssetAnswer answer = answer_request(fixture_context(), as_request(path));
    EXPECT_EQ(answer.served_path, path);
    if (path.ends_with(".html")) {
      ASSERT_TRUE(answer.csp_header);
      EXPECT_EQ(*answer.csp_header, policy_with_script_hashes(fixture_context().csp, fixture_assets().hashes_for_page(path)));
    } else {
      EXPECT_FALSE(answer.csp_header);
    }
  }
}

TEST(AssetAnswer, ScriptSrcListsScriptHashesThenThePagesOwn) {
  struct Case {
    const char* request;
    const char* page;  // whose inline code the policy allows
  };
  // "/admin" has no entry, so its policy must carry the hashes of the page that answers,
  // /index.html, rather than of the requested name.
  for (const Case c : {Case{"/admin", "/index.html"}, Case{"/", "/index.html"}, Case{"/docs", "/docs.html"},
                       Case{"/guide/", "/guide/index.html"}}) {
    SCOPED_TRACE(c.request);
    const auto answer = answer_request(fixture_context(), c.request);
    ASSERT_TRUE(answer.csp_header);
    std::vector<std::string> expected_sources = {"'self'"};
    for (const auto& h : fixture_script_hashes()) expected_sources.push_back(h);
    for (const auto& text : kFixturePageCode.at(c.page)) expected_sources.push_back(testing::sha256_source(text));
    EXPECT_EQ(testing::script_sources(*answer.csp_header), expected_sources);
  }
  // Only script-src gets hashes: style-src relies on 'unsafe-inline', which a hash would switch off.
  const std::string docs = *answer_request(fixture_context(), "/docs.html").csp_header;
  const std::string policy = fixture_context().csp;
  ASSERT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  // Each hash adds 53 characters and a space. docs.html gets three script hashes and two of its
  // own, so its header grows by 5 * 54 = 270.
  EXPECT_EQ(docs.size(), policy.size() + 54 * fixture_assets().hashes_for_page("/docs.html").size())
      << "nothing but the hashes added";
}

TEST(AssetAnswer, PolicyHashesGoIntoScriptSrcWherever) {
  // The hashes go at the end of the directive, before its ';', not at the end of the policy.
  EXPECT_EQ(policy_with_script_hashes("script-src 'self'; img-src 'self'", {"'sha256-a'", "'sha256-b'"}),
            "script-src 'self' 'sha256-a' 'sha256-b'; img-src 'self'");
  // script-src-elem begins with the same text, so the directive name has to match in full.
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'; script-src-elem 'none'; script-src 'self'", {"'h'"}),
            "default-src 'self'; script-src-elem 'none'; script-src 'self' 'h'");
  // Without a script-src the policy comes back unchanged; no directive is added.
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'", {"'h'"}), "default-src 'self'");
}

}  // namespace
}  // namespace quillet
