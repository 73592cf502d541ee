#pragma once
// An audio input facility driven by the test: a default device with a
// configurable format and failures, whose live stream receives the buffers
// the test feeds (on the test's thread, as the sound server's thread would).
// Opening can be held back to exercise the open time-out.
//
// Thread safety: any thread. A stream's destruction waits for a feed in
// progress, so no callback runs after it, as the real facility promises.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_input.h"

namespace quor::test {

class FakeAudioHost final : public audio::AudioHost {
 public:
  struct Options {
    bool has_device = true;             // false: "No input device available" (ErrorKind::NotFound)
    std::optional<Error> device_error;  // the facility cannot give a device (a sound server that is down)
    Result<std::string> name = std::string("Fake Microphone");
    Result<audio::InputConfig> config = audio::InputConfig{48000, 2, audio::SampleFormat::F32};
    std::optional<std::string> build_error;
    std::optional<std::string> play_error;
  };

  FakeAudioHost() : FakeAudioHost(Options{}) {}
  explicit FakeAudioHost(Options options) : state_(std::make_shared<State>()) { state_->options = std::move(options); }

  Result<std::unique_ptr<audio::AudioDevice>> default_input_device() override {
    std::lock_guard lock(state_->mu);
    if (state_->options.device_error) return fail(*state_->options.device_error);
    if (!state_->options.has_device) return fail(ErrorKind::NotFound, "No input device available");
    return std::unique_ptr<audio::AudioDevice>(std::make_unique<Device>(state_));
  }

  // Delivers one buffer to the live stream; false when none is playing.
  bool feed(std::span<const float> samples) {
    std::lock_guard feed_lock(state_->feed_mu);
    audio::AudioDataCallback cb;
    {
      std::lock_guard lock(state_->mu);
      if (!state_->live) return false;
      cb = state_->on_data;
    }
    cb(samples);
    return true;
  }
  bool feed(const std::vector<float>& samples) { return feed(std::span<const float>(samples)); }
  // Reports a stream error to the live stream.
  bool stream_error(const std::string& error) {
    std::lock_guard feed_lock(state_->feed_mu);
    audio::AudioErrorCallback cb;
    {
      std::lock_guard lock(state_->mu);
      if (!state_->live) return false;
      cb = state_->on_error;
    }
    cb(error);
    return true;
  }

  // Waits until a stream plays (true) or `timeout` passes.
  bool wait_live(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, timeout, [&] { return state_->live; });
  }
  // Waits until no stream is open any more.
  bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, timeout, [&] { return state_->open_streams == 0; });
  }
  bool live() const {
    std::lock_guard lock(state_->mu);
    return state_->live;
  }
  int streams_built() const {
    std::lock_guard lock(state_->mu);
    return state_->built;
  }
  // While held, building a stream blocks (a device slow to open).
  void hold_open(bool hold) {
    {
      std::lock_guard lock(state_->mu);
      state_->hold = hold;
    }
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex feed_mu;  // held while a callback runs
    std::mutex mu;
    std::condition_variable cv;
    Options options;
    bool hold = false;
    bool live = false;
    int open_streams = 0;
    int built = 0;
    audio::AudioDataCallback on_data;
    audio::AudioErrorCallback on_error;
  };

  class Stream final : public audio::AudioStream {
   public:
    explicit Stream(std::shared_ptr<State> s) : s_(std::move(s)) {}
    ~Stream() override {
      std::lock_guard feed_lock(s_->feed_mu);
      {
        std::lock_guard lock(s_->mu);
        s_->live = false;
        --s_->open_streams;
        s_->on_data = nullptr;
        s_->on_error = nullptr;
      }
      s_->cv.notify_all();
    }
    Status play() override {
      {
        std::lock_guard lock(s_->mu);
        if (s_->options.play_error) return fail(*s_->options.play_error);
        s_->live = true;
      }
      s_->cv.notify_all();
      return {};
    }

   private:
    std::shared_ptr<State> s_;
  };

  class Device final : public audio::AudioDevice {
   public:
    explicit Device(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Result<std::string> name() override {
      std::lock_guard lock(s_->mu);
      return s_->options.name;
    }
    Result<audio::InputConfig> default_input_config() override {
      std::lock_guard lock(s_->mu);
      return s_->options.config;
    }
    Result<std::unique_ptr<audio::AudioStream>> build_input_stream(const audio::InputConfig&,
                                                                   audio::AudioDataCallback on_data,
                                                                   audio::AudioErrorCallback on_error) override {
      std::unique_lock lock(s_->mu);
      s_->cv.wait(lock, [&] { return !s_->hold; });
      if (s_->options.build_error) return fail(*s_->options.build_error);
      ++s_->built;
      ++s_->open_streams;
      s_->on_data = std::move(on_data);
      s_->on_error = std::move(on_error);
      return std::unique_ptr<audio::AudioStream>(new Stream(s_));
    }

   private:
    std::shared_ptr<State> s_;
  };

  std::shared_ptr<State> state_;
};

}  // namespace quor::test
