// How a request of the page finds its answer in the asset table.
#include <atomic>
#include <cstring>

#include "quillet/context/application_context.hpp"
#include "quillet/context/asset_table.hpp"
#include "request_path.hpp"

namespace quillet {

namespace {

// Shared by the whole process and atomic, so the hook can be replaced while another thread answers
// a request. Null means nothing is logged.
std::atomic<LogHook> log_hook{nullptr};

constexpr std::string_view kPage = "/index.html";

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr ExtensionType kTypes[] = {
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
    {".txt", "text/plain"},
    {".csv", "text/csv"},
    {".webmanifest", "application/manifest+json"},
};

// The path as it may appear in a log line: control bytes written as \xNN so
// a request cannot forge lines.
std::string printable(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and be
  // escaped as control bytes.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    else out += static_cast<char>(c);
  return out;
}

}  // namespace

void set_log_hook(LogHook hook) { log_hook.store(hook); }

// The leading bytes win over the name, so PNG data stored under a ".svg" path is still answered as
// image/png.
std::string content_type_for(std::string_view path, std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  for (const auto& [extension, type] : kTypes)
    if (ends_with(path, extension)) return std::string(type);
  return "application/octet-stream";
}

// Copies the policy directive by directive and adds the hashes to script-src: "default-src 'self';
// script-src 'self'" with hash H ends in "script-src 'self' H". The test includes the space so
// that script-src-elem is left alone.
std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string>& hashes) {
  std::string out;
  bool first = true;
  while (true) {
    const std::size_t end = policy.find("; ");
    const std::string_view directive = policy.substr(0, end);
    if (!first) out += "; ";
    first = false;
    out += directive;
    if (directive == "script-src" || directive.starts_with("script-src "))
      for (const auto& hash : hashes) out += " " + hash;
    if (end == std::string_view::npos) break;
    policy.remove_prefix(end + 2);
  }
  return out;
}

// Tries the exact path first, then two page forms: "/about", "/about.html", "/about/index.html".
AssetAnswer answer_request(const ApplicationContext& context, std::string_view request_path) {
  const AssetTable& table = *context.assets;
  const std::string path = "/" + table_relative_path(request_path);

  AssetAnswer answer;
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"})
    if (table.contains(candidate)) {
      answer.served_path = candidate;
      break;
    }
  if (answer.served_path.empty()) {
    // Unknown paths such as "/admin" get the page; the client routes itself.
    if (const LogHook hook = log_hook.load())
      hook("asset", "asset " + printable(path) + " not found; serving " + std::string(kPage) + " in its place");
    answer.served_path = kPage;
  }

  std::optional<std::string> body = table.get(answer.served_path);
  // Reached only when the fallback page itself is absent from the table.
  if (!body) {
    answer.status = 404;
    answer.content_type = "text/plain";
    return answer;
  }
  answer.body = std::move(*body);
  answer.content_type = content_type_for(answer.served_path, answer.body);
  // Hashes are looked up by the path served, not the one requested, so a fallback answer carries
  // the hashes of the page it really contains.
  if (ends_with(answer.served_path, ".html"))
    answer.csp_header = policy_with_script_hashes(context.csp, table.hashes_for_page(answer.served_path));
  return answer;
}

}  // namespace quillet
