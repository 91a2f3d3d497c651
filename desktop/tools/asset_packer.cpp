// Packs the web client's build output into one blob that the linker embeds.
//   asset_packer <dist-dir> <out-blob> [--jobs N]
// Each file becomes one brotli stream; the blob holds a sorted index, the
// SHA-256 hash sources of every script and, per page, those of its inline
// scripts and style elements. A stamp beside the blob records the
// inputs' contents; when they are unchanged the blob is left alone.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <tuple>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "page_hashes.hpp"
#include "quillet/context/asset_blob.hpp"

namespace fs = std::filesystem;
using quillet::blob::BlobHeader;
using quillet::blob::BlobRecord;

namespace {


struct Input {
  std::string path;  // "/" + relative path
  fs::path file;
  std::uintmax_t size = 0;
  long long mtime = 0;
  std::string compressed;
  std::string hash_source;  // empty unless a script
  std::vector<std::string> page_hashes;  // a page's inline code
};

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool already_compressed(std::string_view path) {
  for (const char* ext : {".webp", ".png", ".jpg", ".jpeg", ".gif", ".woff", ".woff2", ".ico", ".gz", ".br", ".zip"})
    if (ends_with(path, ext)) return true;
  return false;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

std::string compress(std::string_view bytes, bool media) {
  // Pictures are stored nearly as they are (brotli emits raw meta-blocks), so
  // a cheap quality keeps the build fast; text gets the best ratio.
  const int quality = media ? 1 : (bytes.size() > (8u << 20) ? 9 : 11);
  const int window = 24;
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, window, media ? BROTLI_MODE_GENERIC : BROTLI_MODE_TEXT, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// Every line of `text` ends in CR LF (and there is at least one line end).
bool crlf_line_ends(std::string_view text) {
  std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return false;
  for (; lf != std::string_view::npos; lf = text.find('\n', lf + 1))
    if (lf == 0 || text[lf - 1] != '\r') return false;
  return true;
}

// "'sha256-<base64>'" of the script text. A text written with CR LF line ends
// hashes in its LF form; any other text (a CR LF inside a string of an LF
// file, say) hashes exactly as stored.
std::string script_hash_source(std::string text) {
  if (crlf_line_ends(text)) {
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf.push_back(text[i]);
    text = std::move(lf);
  }
  return quillet::packing::hash_source(text);
}

std::vector<Input> list_inputs(const fs::path& dist) {
  if (!fs::is_directory(dist)) throw std::runtime_error("no build output folder at " + dist.string());
  std::vector<Input> inputs;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    Input in;
    in.file = entry.path();
    in.path = "/" + fs::relative(entry.path(), dist).generic_string();
    in.size = entry.file_size();
    in.mtime = static_cast<long long>(entry.last_write_time().time_since_epoch().count());
    inputs.push_back(std::move(in));
  }
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.path < b.path; });
  return inputs;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) out += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return out;
}

// The stamp lists "path size mtime digest" per input. A file whose size and
// mtime are unchanged keeps its digest; others are read and hashed, so a
// rebuild of the web client that writes the same bytes does not re-pack.
struct Stamp {
  std::string packer;  // digest of this program: a changed packer re-packs
  std::map<std::string, std::tuple<std::uintmax_t, long long, std::string>> files;

  static Stamp load(const fs::path& file) {
    Stamp stamp;
    std::ifstream in(file);
    if (!std::getline(in, stamp.packer)) return stamp;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string path;
      std::uintmax_t size;
      long long mtime;
      std::string digest;
      if (std::getline(fields, path, '\t') && fields >> size >> mtime >> digest)
        stamp.files[path] = {size, mtime, digest};
    }
    return stamp;
  }

  std::string text() const {
    std::ostringstream s;
    s << packer << '\n';
    for (const auto& [path, f] : files)
      s << path << '\t' << std::get<0>(f) << ' ' << std::get<1>(f) << ' ' << std::get<2>(f) << '\n';
    return std::move(s).str();
  }

  bool same_contents(const Stamp& other) const {
    return packer == other.packer && std::equal(files.begin(), files.end(), other.files.begin(), other.files.end(), [](const auto& a, const auto& b) {
      return a.first == b.first && std::get<0>(a.second) == std::get<0>(b.second) &&
             std::get<2>(a.second) == std::get<2>(b.second);
    });
  }
};

Stamp current_stamp(const std::vector<Input>& inputs, const Stamp& previous) {
  Stamp stamp;
  stamp.packer = sha256_hex(read_file(fs::read_symlink("/proc/self/exe")));
  for (const auto& in : inputs) {
    std::string digest;
    const auto old = previous.files.find(in.path);
    if (old != previous.files.end() && std::get<0>(old->second) == in.size && std::get<1>(old->second) == in.mtime)
      digest = std::get<2>(old->second);
    else
      digest = sha256_hex(read_file(in.file));
    stamp.files[in.path] = {in.size, in.mtime, digest};
  }
  return stamp;
}

void pack_all(std::vector<Input>& inputs, unsigned jobs) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::string failure;
  std::mutex failure_lock;
  auto work = [&] {
    for (std::size_t i; !failed && (i = next++) < inputs.size();) {
      try {
        Input& in = inputs[i];
        std::string bytes = read_file(in.file);
        in.compressed = compress(bytes, already_compressed(in.path));
        if (ends_with(in.path, ".html")) in.page_hashes = quillet::packing::inline_hash_sources(bytes);
        if (ends_with(in.path, ".js")) in.hash_source = script_hash_source(std::move(bytes));
      } catch (const std::exception& e) {
        std::lock_guard lock(failure_lock);
        failure = e.what();
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  if (failed) throw std::runtime_error(failure);
}

// Per page: its path, then each of its hash sources, each on a line of its
// own, then an empty line.
std::string page_hash_map(const std::vector<Input>& inputs) {
  std::string out;
  for (const auto& in : inputs) {
    if (!ends_with(in.path, ".html")) continue;
    if (in.path.find('\n') != std::string::npos) throw std::runtime_error("line break in the name of " + in.path);
    out += in.path + "\n";
    for (const auto& h : in.page_hashes) out += h + "\n";
    out += "\n";
  }
  return out;
}

std::string build_blob(const std::vector<Input>& inputs) {
  std::vector<std::string> hashes;
  for (const auto& in : inputs)
    if (!in.hash_source.empty()) hashes.push_back(in.hash_source);
  std::sort(hashes.begin(), hashes.end());
  std::string joined;
  for (const auto& h : hashes) joined += (joined.empty() ? "" : "\n") + h;
  const std::string pages = page_hash_map(inputs);

  const std::uint64_t records_offset = sizeof(BlobHeader);
  std::uint64_t cursor = records_offset + inputs.size() * sizeof(BlobRecord);
  std::vector<BlobRecord> records(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    records[i].path_offset = cursor;
    records[i].path_size = inputs[i].path.size();
    cursor += inputs[i].path.size();
  }
  const std::uint64_t hashes_offset = cursor;
  cursor += joined.size();
  const std::uint64_t pages_offset = cursor;
  cursor += pages.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    records[i].value_offset = cursor;
    records[i].value_size = inputs[i].compressed.size();
    records[i].original_size = inputs[i].size;
    cursor += inputs[i].compressed.size();
  }

  BlobHeader header{};
  std::memcpy(header.magic, quillet::blob::kMagic, sizeof header.magic);
  header.count = inputs.size();
  header.records_offset = records_offset;
  header.hashes_offset = hashes_offset;
  header.hashes_size = joined.size();
  header.pages_offset = pages_offset;
  header.pages_size = pages.size();

  std::string blob;
  blob.reserve(cursor);
  blob.append(reinterpret_cast<const char*>(&header), sizeof header);
  blob.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(BlobRecord));
  for (const auto& in : inputs) blob += in.path;
  blob += joined;
  blob += pages;
  for (const auto& in : inputs) blob += in.compressed;
  return blob;
}

void write_file(const fs::path& file, std::string_view bytes) {
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: asset_packer <dist-dir> <out-blob> [--jobs N]\n";
    return 2;
  }
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 3; i + 1 < argc; i += 2)
    if (std::string_view(argv[i]) == "--jobs") jobs = std::max(1, std::atoi(argv[i + 1]));
  try {
    const fs::path dist = argv[1];
    const fs::path out = argv[2];
    const fs::path stamp = out.string() + ".stamp";
    std::vector<Input> inputs = list_inputs(dist);
    const Stamp previous = Stamp::load(stamp);
    const Stamp current = current_stamp(inputs, previous);
    if (fs::exists(out) && current.same_contents(previous)) {
      if (current.text() != previous.text()) write_file(stamp, current.text());
      return 0;
    }

    pack_all(inputs, jobs);
    write_file(out, build_blob(inputs));
    write_file(stamp, current.text());
    std::size_t scripts = 0;
    for (const auto& in : inputs) scripts += !in.hash_source.empty();
    std::cout << "asset_packer: " << inputs.size() << " files, " << scripts << " scripts\n";
  } catch (const std::exception& e) {
    std::cerr << "asset_packer: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
