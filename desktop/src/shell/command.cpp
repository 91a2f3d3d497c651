/*
 * Holds a page call from its arguments to its single answer, and sends channel values to the
 * document that asked for them. Whoever finishes a call resolves or rejects it; a call destroyed
 * unanswered rejects itself, so the page's promise does not hang.
 */
#include "quillet/shell/command.hpp"

#include "quillet/shell/bridge.hpp"

namespace quillet::shell {

constexpr std::string_view kPageGoneText = "the page of this channel is gone";
constexpr std::string_view kNoAnswerText = "the command ended without an answer";

std::optional<std::string> Channel::send(const nlohmann::json& value) {
  if (!page_ || !page_->deliver(document_, id_, next_index_, value)) return std::string(kPageGoneText);
  // Advances only after an accepted value, since the page holds back whatever follows a gap in the
  // indexes.
  ++next_index_;
  return std::nullopt;
}

CommandCall::CommandCall(Application& app, std::string name, nlohmann::json args, std::string window_label,
                         std::shared_ptr<Page> page, std::shared_ptr<Reply> reply)
    : app_(&app),
      name_(std::move(name)),
      args_(args.is_object() ? std::move(args) : nlohmann::json::object()),
      window_label_(std::move(window_label)),
      page_(std::move(page)),
      document_(page_ ? page_->document() : 0),
      reply_(std::move(reply)) {}

CommandCall::~CommandCall() {
  if (reply_) reply_->reject(std::string(kNoAnswerText));
}

void CommandCall::resolve(nlohmann::json value) {
  // Emptying reply_ first makes the first answer the only one: a later reject, or the destructor,
  // finds null and does nothing.
  if (auto reply = std::exchange(reply_, nullptr)) reply->resolve(std::move(value));
}

void CommandCall::reject(std::string text) {
  if (auto reply = std::exchange(reply_, nullptr)) reply->reject(std::move(text));
}

const nlohmann::json& CommandCall::require(std::string_view key) const {
  const auto it = args_.find(key);
  if (it == args_.end())
    throw ArgumentError("missing argument `" + std::string(key) + "` of command " + name_);
  return *it;
}

void CommandCall::invalid(std::string_view key, std::string_view why) const {
  throw ArgumentError("invalid argument `" + std::string(key) + "` of command " + name_ + ": " +
                      std::string(why));
}

}  // namespace quillet::shell
