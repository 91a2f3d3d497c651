/*
 * Turns a page into the list of hash sources for its inline code. The HTML is parsed into a Gumbo
 * tree, collect walks that tree depth first, and the joined text of each inline script or style
 * element goes through hash_source. Working on the parsed tree means that markup inside comments,
 * text areas or attribute values is not taken for elements.
 */
#include "page_hashes.hpp"

#include <gumbo.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace quillet::packing {

std::string hash_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &digest_size, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  // A 32-byte SHA-256 digest becomes 44 base64 characters and a closing NUL, which fits in 64.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

namespace {

const GumboVector* children_of(const GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT: return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: return &node->v.element.children;
    // Text, comment and similar nodes have no child list; their union member is a different one,
    // so it must not be read as an element.
    default: return nullptr;
  }
}

// Script and style content is raw text: the parser gives it as text children.
std::string text_of(const GumboElement& element) {
  std::string text;
  for (unsigned i = 0; i < element.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
      text += child->v.text.text;
  }
  return text;
}

bool is_inline_code(const GumboElement& element) {
  if (element.tag == GUMBO_TAG_STYLE) return true;
  return element.tag == GUMBO_TAG_SCRIPT && !gumbo_get_attribute(&element.attributes, "src");
}

void collect(const GumboNode* node, std::vector<std::string>& out) {
  if (node->type == GUMBO_NODE_ELEMENT && is_inline_code(node->v.element)) {
    std::string hash = hash_source(text_of(node->v.element));
    // A hash already in the list is dropped, so the first occurrence sets the position.
    if (std::find(out.begin(), out.end(), hash) == out.end()) out.push_back(std::move(hash));
  }
  if (const GumboVector* children = children_of(node))
    for (unsigned i = 0; i < children->length; ++i) collect(static_cast<const GumboNode*>(children->data[i]), out);
}

}  // namespace

std::vector<std::string> inline_hash_sources(std::string_view html) {
  // The deleter frees the tree with the same options that allocated it, also when hashing throws.
  const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> parsed(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
      [](GumboOutput* output) { gumbo_destroy_output(&kGumboDefaultOptions, output); });
  if (!parsed) throw std::runtime_error("HTML parser failed");
  std::vector<std::string> out;
  collect(parsed->document, out);
  return out;
}

}  // namespace quillet::packing
