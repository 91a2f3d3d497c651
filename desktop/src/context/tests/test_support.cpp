/*
 * Gives the tests expected values by a route of their own: whole files as bytes, policy hash
 * sources made with OpenSSL's SHA-256 and a local base64 step, and the script-src list split out
 * of a policy text.
 */
#include "test_support.hpp"

#include <openssl/sha.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillet::testing {

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

std::string sha256_source(const std::string& text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  std::string b64;
  for (int i = 0; i < SHA256_DIGEST_LENGTH; i += 3) {
    // Packs three bytes into 24 bits, with zeros past the end. The 32-byte digest leaves two bytes
    // in the last group (i = 30), giving three characters and one "=".
    const unsigned v = d[i] << 16 | (i + 1 < SHA256_DIGEST_LENGTH ? d[i + 1] << 8 : 0) |
                       (i + 2 < SHA256_DIGEST_LENGTH ? d[i + 2] : 0);
    b64 += kAlphabet[v >> 18 & 63];
    b64 += kAlphabet[v >> 12 & 63];
    b64 += i + 1 < SHA256_DIGEST_LENGTH ? kAlphabet[v >> 6 & 63] : '=';
    b64 += i + 2 < SHA256_DIGEST_LENGTH ? kAlphabet[v & 63] : '=';
  }
  return "'sha256-" + b64 + "'";
}

std::vector<std::string> script_sources(const std::string& policy) {
  std::istringstream directives(policy);
  std::vector<std::string> out;
  for (std::string directive; std::getline(directives, directive, ';');) {
    std::istringstream words(directive);
    std::string name;
    // Extraction skips the space left after the semicolon; an empty directive leaves the name
    // empty and is passed over.
    words >> name;
    if (name != "script-src") continue;
    for (std::string w; words >> w;) out.push_back(w);
  }
  return out;
}

}  // namespace quillet::testing
