/*
 * Checks the hash sources in two stages. Fixed strings first pin down what hash_source returns,
 * then a table of small pages checks which texts inline_hash_sources picks out and in what order.
 * The table's expected values are built with hash_source, so it relies on the first test for the
 * hash format itself.
 */
#include <gtest/gtest.h>

#include "page_hashes.hpp"

namespace quillet::packing {
namespace {

TEST(PageHashes, HashSourceIsTheBase64OfSha256) {
  EXPECT_EQ(hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(hash_source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

// Holds plain texts instead of hashes, so a case stays readable; an empty list means the page must
// yield nothing.
struct Case {
  const char* what;
  const char* html;
  std::vector<std::string> texts;  // the texts whose hashes the page must yield, in order
};

// The cases cover what a plain text search would get wrong: tags in comments or attributes, mixed
// case, and end tags with a space. In the line-end case, "\r\na()\rb()\r\n" must be hashed as
// "\na()\nb()\n". An empty script still counts as a text of its own.
const Case kCases[] = {
    {"external script only", R"(<!doctype html><script type="module" src="/a.js"></script>)", {}},
    {"a script with src keeps its body out", "<script src=a.js>ignored()</script>", {}},
    {"inline module script", R"(<script type="module">import "/a.js";</script>)", {R"(import "/a.js";)"}},
    {"upper-case tags", "<HTML><HEAD><SCRIPT>x()</SCRIPT><STYLE>p{}</STYLE></HEAD></HTML>", {"x()", "p{}"}},
    {"\">\" inside an attribute", R"(<script data-x="a>b" nonce='>'>go()</script>)", {"go()"}},
    {"\"</\" inside the script", "<script>if (a</b) x('</div>')</script>", {"if (a</b) x('</div>')"}},
    {"end tag split in a string", R"(<script>s = "</scr" + "ipt>";</script>)", {R"(s = "</scr" + "ipt>";)"}},
    {"end tag in another case", "<script>a()</ScRiPt ><p>after</p>", {"a()"}},
    {"child selector in a style", "<style>a > b { color: red }</style>", {"a > b { color: red }"}},
    {"commented out", "<!-- <script>no()</script> --><!--<style>p{}</style>-->", {}},
    {"inside a text area", "<textarea><script>no()</script></textarea>", {}},
    {"character references stay as written", "<script>a&amp;&lt;b</script>", {"a&amp;&lt;b"}},
    {"CR LF and lone CR become LF", "<script>\r\na()\rb()\r\n</script>", {"\na()\nb()\n"}},
    {"empty and blank", "<script></script><script> \n </script>", {"", " \n "}},
    {"the same text twice counts once", "<script>a()</script><body><script>a()</script>", {"a()"}},
    {"document order, head and body", "<head><style>h{}</style></head><body><script>b()</script><style>s{}</style>",
     {"h{}", "b()", "s{}"}},
    {"style inside svg", "<body><svg><style>circle{}</style></svg>", {"circle{}"}},
    {"UTF-8 kept byte for byte", "<script>t = 'Подключиться';</script>", {"t = 'Подключиться';"}},
};

TEST(PageHashes, InlineScriptsAndStylesOfAPage) {
  for (const auto& c : kCases) {
    // Names the case in a failure message, since all cases share one loop.
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected;
    for (const auto& text : c.texts) expected.push_back(hash_source(text));
    // Comparing whole vectors also catches a wrong order, a repeated hash or an extra one.
    EXPECT_EQ(inline_hash_sources(c.html), expected);
  }
}

}  // namespace
}  // namespace quillet::packing
