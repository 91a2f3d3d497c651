#pragma once
// One call of the page on the command bridge: its name, its JSON argument
// object and the way to answer it. A call is answered exactly once, from any
// thread; the answer travels back to the page on the main thread.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillet::shell {

class Application;
class Page;

// What the page gets back: a JSON value or a failure text.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(nlohmann::json value) = 0;
  virtual void reject(std::string text) = 0;
};

// A named argument that is missing or does not have the type asked for.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Values streamed from native code to the page, delivered in the order sent.
class Channel {
 public:
  Channel(std::shared_ptr<Page> page, std::uint64_t document, std::uint64_t id)
      : page_(std::move(page)), document_(document), id_(id) {}
  Channel(Channel&&) noexcept = default;
  Channel& operator=(Channel&&) noexcept = default;
  // A failure text when the page that made the channel is gone, or has been
  // replaced by another document.
  std::optional<std::string> send(const nlohmann::json& value);
  std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<Page> page_;
  std::uint64_t document_;
  std::uint64_t id_;
  std::uint64_t next_index_ = 0;
};

class CommandCall {
 public:
  CommandCall(Application& app, std::string name, nlohmann::json args, std::string window_label,
              std::shared_ptr<Page> page, std::shared_ptr<Reply> reply);
  CommandCall(CommandCall&&) noexcept = default;
  CommandCall& operator=(CommandCall&&) noexcept = default;
  ~CommandCall();  // an unanswered call is rejected rather than left hanging

  const std::string& name() const { return name_; }
  const std::string& window_label() const { return window_label_; }
  const nlohmann::json& args() const { return args_; }
  Application& app() const { return *app_; }

  // The argument `key` as T; throws ArgumentError naming the argument and the command.
  template <class T>
  T arg(std::string_view key) const;

  void resolve(nlohmann::json value = nullptr);
  void reject(std::string text);
  bool answered() const { return !reply_; }

 private:
  const nlohmann::json& require(std::string_view key) const;
  [[noreturn]] void invalid(std::string_view key, std::string_view why) const;

  Application* app_;
  std::string name_;
  nlohmann::json args_;
  std::string window_label_;
  std::shared_ptr<Page> page_;
  std::uint64_t document_ = 0;  // the page's document when the call came in
  std::shared_ptr<Reply> reply_;
};

template <class T>
T CommandCall::arg(std::string_view key) const {
  const nlohmann::json& v = require(key);
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) invalid(key, "expected a boolean");
    return v.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) invalid(key, "expected a string");
    return v.get<std::string>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!v.is_number_integer()) invalid(key, "expected an integer");
    const bool fits = v.is_number_unsigned() ? std::in_range<T>(v.get<std::uint64_t>())
                                             : std::in_range<T>(v.get<std::int64_t>());
    if (!fits) invalid(key, "integer out of range");
    return v.get<T>();
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    if (!v.is_array()) invalid(key, "expected an array of bytes");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(v.size());
    for (const auto& b : v) {
      if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
        invalid(key, "expected an array of integers from 0 to 255");
      bytes.push_back(static_cast<std::uint8_t>(b.get<std::int64_t>()));
    }
    return bytes;
  } else if constexpr (std::is_same_v<T, Channel>) {
    static constexpr const char* marker = "__QUILLET_CHANNEL__";
    if (!v.is_object() || !v.contains(marker) || !v[marker].is_number_unsigned())
      invalid(key, "expected a channel");
    return Channel(page_, document_, v[marker].get<std::uint64_t>());
  } else {
    // Records with their own from_json; its complaint becomes the reason.
    try {
      return v.get<T>();
    } catch (const std::exception& e) {
      invalid(key, e.what());
    }
  }
}

}  // namespace quillet::shell
