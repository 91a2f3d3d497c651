// Answering the main script from the embedded table against answering the
// same bytes from a plain memory buffer, both measured in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "quillet/context/application_context.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The web client's entry script: the largest "/assets/index-*.js".
std::string main_script(const quillet::AssetTable& table) {
  std::string best;
  std::size_t best_size = 0;
  for (std::string_view path : table.paths()) {
    if (!path.starts_with("/assets/index-") || !path.ends_with(".js")) continue;
    const std::size_t size = table.get_uncached(path)->size();
    if (size > best_size) best = std::string(path), best_size = size;
  }
  return best;
}

// Median seconds per call over interleaved rounds, so drift hits both sides.
std::pair<double, double> measure(const std::function<void()>& subject, const std::function<void()>& reference) {
  constexpr int kRounds = 41, kCalls = 20;
  std::vector<double> s, r;
  auto time = [&](const std::function<void()>& f) {
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) f();
    return std::chrono::duration<double>(Clock::now() - start).count() / kCalls;
  };
  subject();
  reference();
  for (int i = 0; i < kRounds; ++i) {
    s.push_back(time(subject));
    r.push_back(time(reference));
  }
  std::nth_element(s.begin(), s.begin() + kRounds / 2, s.end());
  std::nth_element(r.begin(), r.begin() + kRounds / 2, r.end());
  return {s[kRounds / 2], r[kRounds / 2]};
}

// Prints one row; a ratio above `limit` (when there is one) is marked and
// reported back so the run can end non-zero.
bool row(const char* name, std::pair<double, double> t, const char* target, double limit = 0) {
  const double ratio = t.first / t.second;
  const bool over = limit > 0 && ratio > limit;
  std::printf("%-40s %8.3f ms  %8.3f ms  %6.2f   %s%s\n", name, t.first * 1e3, t.second * 1e3, ratio, target,
              over ? "  OVER" : "");
  return !over;
}

}  // namespace

int main() {
  const quillet::AssetTable& table = quillet::embedded_assets();
  const quillet::ApplicationContext context = quillet::inner(table);
  const std::string path = main_script(table);
  if (path.empty()) {
    std::fprintf(stderr, "no main script in the table\n");
    return 1;
  }
  const std::string buffer = *table.get_uncached(path);

  auto from_buffer = [&] {
    quillet::AssetAnswer answer;
    answer.body = buffer;
    answer.content_type = quillet::content_type_for(path, answer.body);
    answer.served_path = path;
    benchmark::DoNotOptimize(answer);
  };
  auto from_table = [&] {
    quillet::AssetAnswer answer = quillet::answer_request(context, path);
    benchmark::DoNotOptimize(answer);
  };
  // What the first request of a run pays: the brotli stream decoded.
  auto decoded = [&] {
    quillet::AssetAnswer answer;
    answer.body = *table.get_uncached(path);
    answer.content_type = quillet::content_type_for(path, answer.body);
    answer.served_path = path;
    benchmark::DoNotOptimize(answer);
  };

  std::printf("main script %s: %zu bytes, %zu stored\n", path.c_str(), buffer.size(), table.compressed(path)->size());
  std::printf("%-40s %11s  %11s  %6s   %s\n", "benchmark", "subject", "reference", "ratio", "target");
  const bool met = row("asset: main script from table", measure(from_table, from_buffer), "<= 1.10", 1.10);
  row("asset: main script, brotli decode", measure(decoded, from_buffer), "(first request)");
  return met ? 0 : 1;
}
