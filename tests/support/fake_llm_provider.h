#pragma once
// A scripted LlmProvider: each call takes the next scripted reply (the last
// one repeats), hands its pieces to the sink and answers its result. Records
// every call's model and request.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "llm/llm_provider.h"

namespace quor::test {

class FakeLlmProvider final : public llm::LlmProvider {
 public:
  struct Reply {
    std::vector<std::string> pieces;  // sent to the sink (when there is one) before the result
    Result<std::string> result;
    std::function<void()> during;  // runs inside the call, after the pieces (say, an abort)
  };
  struct Call {
    llm::LlmConfig config;
    llm::PolishRequest request;
    bool streamed = false;
  };

  static Reply answer(std::string text) { return Reply{{text}, std::move(text), nullptr}; }
  static Reply failure(std::string error, std::vector<std::string> pieces = {}) {
    return failure(Error(std::move(error)), std::move(pieces));
  }
  static Reply failure(Error error, std::vector<std::string> pieces = {}) {
    return Reply{std::move(pieces), std::unexpected(std::move(error)), nullptr};
  }

  void script(std::vector<Reply> replies) {
    std::lock_guard lock(mu_);
    replies_.assign(replies.begin(), replies.end());
  }

  Result<std::string> polish(const llm::LlmConfig& config, const llm::PolishRequest& request,
                             const llm::LlmChunkSink& sink) override {
    Reply reply{{}, std::string("polished"), nullptr};
    {
      std::lock_guard lock(mu_);
      calls_.push_back({config, request, static_cast<bool>(sink)});
      if (!replies_.empty()) {
        reply = replies_.front();
        if (replies_.size() > 1) replies_.pop_front();
      }
    }
    if (sink)
      for (const auto& p : reply.pieces) sink(p);
    if (reply.during) reply.during();
    return reply.result;
  }
  std::string name() const override { return "OpenAI"; }

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::string> models() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.config.model);
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::deque<Reply> replies_;
  std::vector<Call> calls_;
};

}  // namespace quor::test
