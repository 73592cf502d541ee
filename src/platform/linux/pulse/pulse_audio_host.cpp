/*
 * Records from the sound server's default input through libpulse's threaded main loop. The host
 * caches one connection, asks the server for the default source and returns a device, which in
 * turn builds streams; devices and streams share ownership of the connection, so it lives until
 * the last of them goes. Calling threads take the loop's lock and sleep until a callback on the
 * event thread signals them. A stream opens paused, and its samples arrive on the event thread
 * after play().
 */
#include "platform/linux/pulse/pulse_audio_host.h"

#include <pulse/pulseaudio.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string_view>

namespace quor::platform::pulse {

namespace {

constexpr std::chrono::milliseconds kFragment{20};

// Reads the last error kept in the context, so call it before another libpulse call can replace
// it.
std::string pa_error_text(pa_context* ctx) {
  return pa_strerror(pa_context_errno(ctx));
}

}  // namespace

// One connection to the sound server with its own event thread. Every call
// into libpulse below happens with the loop's lock held.
class PulseConnection {
 public:
  static Result<std::shared_ptr<PulseConnection>> open(std::chrono::milliseconds timeout) {
    // Owned from the start, so each early return below runs the destructor, which copes with a
    // missing loop, a loop that never started and a missing context.
    auto c = std::shared_ptr<PulseConnection>(new PulseConnection());
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) return fail("cannot create the sound server loop");
    if (pa_threaded_mainloop_start(c->loop_) < 0) return fail("cannot start the sound server loop");
    c->started_ = true;
    // Declared after `c`, so an early return releases the lock before the destructor stops the
    // loop.
    Lock lock(*c);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quor Dive");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
    c->ctx_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(c->loop_), "Quor Dive", props);
    pa_proplist_free(props);
    if (!c->ctx_) return fail("cannot create the sound server context");
    // The callback only wakes the waiting thread, which then reads the state itself.
    pa_context_set_state_callback(
        c->ctx_,
        [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        c->loop_);
    // The default server is used, and none is started if it is not running.
    if (pa_context_connect(c->ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return fail(pa_error_text(c->ctx_));
    bool ok = c->wait_locked(
        [&] {
          // A failed or terminated context also ends the wait, so a refused connection is reported
          // at once and not after the whole time-out.
          auto s = pa_context_get_state(c->ctx_);
          return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        timeout);
    if (!ok) return fail(ErrorKind::Timeout, "the sound server did not answer");
    if (pa_context_get_state(c->ctx_) != PA_CONTEXT_READY) return fail(pa_error_text(c->ctx_));
    return c;
  }

  ~PulseConnection() {
    // The lock's scope ends before the loop is stopped: stopping joins the event thread, which
    // needs the lock to finish. For the same reason the last reference must not be dropped on the
    // event thread.
    if (ctx_) {
      Lock lock(*this);
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (loop_) {
      if (started_) pa_threaded_mainloop_stop(loop_);
      pa_threaded_mainloop_free(loop_);
    }
  }

  // For threads other than the event thread. Callbacks already run with the lock held and must not
  // take it again.
  struct Lock {
    explicit Lock(PulseConnection& c) : loop(c.loop_) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

  // Waits (lock held) until `done` or the time-out; false on time-out.
  bool wait_locked(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    struct Alarm {
      pa_threaded_mainloop* loop;
      bool fired = false;
    } alarm{loop_};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval tv;
    // The alarm is an absolute wall clock time: 5 seconds is 5000 ms, added as 5,000,000
    // microseconds.
    pa_timeval_add(pa_gettimeofday(&tv), static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
    pa_time_event* ev = api->time_new(
        api, &tv,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* a) {
          auto* al = static_cast<Alarm*>(a);
          al->fired = true;
          pa_threaded_mainloop_signal(al->loop, 0);
        },
        &alarm);
    while (!done() && !alarm.fired) pa_threaded_mainloop_wait(loop_);
    // The event points at `alarm` on this stack frame, so it must be freed before returning.
    api->time_free(ev);
    // Asks again instead of looking at the alarm, so a condition met just as the time ran out
    // still counts as success.
    return done();
  }

  // Runs an operation to its end (lock held).
  bool wait_operation(pa_operation* op, std::chrono::milliseconds timeout) {
    if (!op) return false;
    // Any state but running ends the wait, a cancelled operation included, so true alone does not
    // prove that an answer came.
    bool ok = wait_locked([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout);
    // After a cancel the operation's callback no longer runs, which matters because it may hold a
    // pointer to the caller's local variables.
    if (!ok) pa_operation_cancel(op);
    pa_operation_unref(op);
    return ok;
  }

  // Whether the server still serves this connection.
  bool ready() {
    // Takes the lock itself, unlike the two waits above, which expect it to be held.
    Lock lock(*this);
    return pa_context_get_state(ctx_) == PA_CONTEXT_READY;
  }

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return ctx_; }

 private:
  PulseConnection() = default;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  bool started_ = false;
};

namespace {

// Describes the device's own format only, dropping byte order. Streams ask for float samples
// whatever this returns.
audio::SampleFormat format_of(pa_sample_format_t f) {
  switch (f) {
    case PA_SAMPLE_U8: return audio::SampleFormat::U8;
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE: return audio::SampleFormat::I16;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
    case PA_SAMPLE_S24LE:  // 24-bit formats have no name of their own here
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE: return audio::SampleFormat::I32;
    default: return audio::SampleFormat::F32;
  }
}

class PulseStream final : public audio::AudioStream {
 public:
  PulseStream(std::shared_ptr<PulseConnection> conn, audio::AudioDataCallback on_data,
              audio::AudioErrorCallback on_error)
      : conn_(std::move(conn)), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  ~PulseStream() override {
    // Null when connect() failed before creating the stream. Otherwise holding the lock means no
    // callback is running, and clearing both callbacks means none will start with a dead object.
    // Since this takes the lock, a stream must not be destroyed from its own callbacks.
    if (!stream_) return;
    PulseConnection::Lock lock(*conn_);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  Status connect(const std::string& source, const audio::InputConfig& config) {
    PulseConnection::Lock lock(*conn_);
    // The server converts to native floats, which lets on_read() pass its buffers on without
    // conversion.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, config.sample_rate, static_cast<uint8_t>(config.channels)};
    if (!pa_sample_spec_valid(&spec)) return fail("invalid stream format");
    stream_ = pa_stream_new(conn_->context(), "Dictation", &spec, nullptr);
    if (!stream_) return fail(pa_error_text(conn_->context()));
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // Sets how much audio arrives at a time. At 48000 Hz mono, 20 ms is 960 frames of 4 bytes, so
    // 3840 bytes; the other fields stay at the server's defaults.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment.count() * PA_USEC_PER_MSEC, &spec));
    // Corked means paused: no samples are delivered until play() uncorks the stream.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0)
      return fail(pa_error_text(conn_->context()));
    bool ok = conn_->wait_locked(
        [&] {
          auto s = pa_stream_get_state(stream_);
          return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        },
        std::chrono::seconds(5));
    if (!ok) return fail("the input stream did not open");
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return fail(pa_error_text(conn_->context()));
    // Set only now, so a failure while opening is reported by the return value alone and not
    // through the error callback as well.
    ready_ = true;
    return {};
  }

  Status play() override {
    PulseConnection::Lock lock(*conn_);
    pa_operation* op = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        conn_->loop());
    bool ok = conn_->wait_operation(op, std::chrono::seconds(5));
    if (!ok) return fail("cannot start the input stream: " + pa_error_text(conn_->context()));
    return {};
  }

 private:
  static void on_state(pa_stream* s, void* self_ptr) {
    auto* self = static_cast<PulseStream*>(self_ptr);
    // Wakes connect(), which waits for the state to change.
    pa_threaded_mainloop_signal(self->conn_->loop(), 0);
    if (self->ready_ && pa_stream_get_state(s) == PA_STREAM_FAILED && self->on_error_)
      self->on_error_(pa_error_text(self->conn_->context()));
  }

  static void on_read(pa_stream* s, size_t, void* self_ptr) {
    auto* self = static_cast<PulseStream*>(self_ptr);
    // Empties the whole buffer, since one callback may stand for several fragments.
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0) {
        if (self->on_error_) self->on_error_(pa_error_text(self->conn_->context()));
        return;
      }
      if (bytes == 0) return;  // nothing buffered after all
      // A hole (data lost by the server) is skipped.
      if (data && self->on_data_)
        self->on_data_(std::span<const float>(static_cast<const float*>(data), bytes / sizeof(float)));
      // Peeking returns the same fragment until it is dropped, so holes are dropped too. The span
      // given to the callback points into this fragment and is valid only until here.
      pa_stream_drop(s);
    }
  }

  std::shared_ptr<PulseConnection> conn_;
  audio::AudioDataCallback on_data_;
  audio::AudioErrorCallback on_error_;
  pa_stream* stream_ = nullptr;
  bool ready_ = false;
};

class PulseDevice final : public audio::AudioDevice {
 public:
  PulseDevice(std::shared_ptr<PulseConnection> conn, std::string source, std::string description, pa_sample_spec spec)
      : conn_(std::move(conn)), source_(std::move(source)), description_(std::move(description)), spec_(spec) {}

  // Falls back to the server's internal source name when there is no description.
  Result<std::string> name() override { return description_.empty() ? source_ : description_; }

  Result<audio::InputConfig> default_input_config() override {
    if (!pa_sample_spec_valid(&spec_)) return fail("The input device reports no valid format");
    return audio::InputConfig{spec_.rate, spec_.channels, format_of(spec_.format)};
  }

  Result<std::unique_ptr<audio::AudioStream>> build_input_stream(const audio::InputConfig& config,
                                                                 audio::AudioDataCallback on_data,
                                                                 audio::AudioErrorCallback on_error) override {
    auto stream = std::make_unique<PulseStream>(conn_, std::move(on_data), std::move(on_error));
    // connect() has released the lock by the time it returns, so the failed stream's destructor
    // can take it.
    if (auto r = stream->connect(source_, config); !r) return fail(r.error());
    return std::unique_ptr<audio::AudioStream>(std::move(stream));
  }

 private:
  std::shared_ptr<PulseConnection> conn_;
  std::string source_;
  std::string description_;
  pa_sample_spec spec_;
};

}  // namespace

PulseAudioHost::~PulseAudioHost() = default;

Result<std::shared_ptr<PulseConnection>> PulseAudioHost::connection() {
  // Held while connecting too, so a second caller waits and then shares the new connection instead
  // of opening another.
  std::lock_guard lock(mu_);
  if (conn_ && conn_->ready()) return conn_;
  // Devices and streams of a failed connection keep it until they go.
  conn_.reset();
  auto opened = PulseConnection::open(connect_timeout_);
  if (!opened) return fail(std::move(opened.error()).context("cannot reach the sound server"));
  conn_ = std::move(*opened);
  return conn_;
}

Result<std::unique_ptr<audio::AudioDevice>> PulseAudioHost::default_input_device() {
  auto opened = connection();
  if (!opened) return fail(std::move(opened.error()));
  std::shared_ptr<PulseConnection> conn = std::move(*opened);
  // Held for both questions; the waits inside let go of it so that the answers can come in.
  PulseConnection::Lock lock(*conn);

  // Filled in by the callbacks on the event thread and read here once each wait is over. Strings
  // are copied because the server's info structures last only as long as the callback.
  struct Query {
    pa_threaded_mainloop* loop;
    std::string default_source;
    std::optional<pa_sample_spec> spec;
    std::string name, description;
  } q{conn->loop(), {}, {}, {}, {}};

  // Runs one question to the server to its answer.
  auto ask = [&](pa_operation* op, std::string_view question) -> Status {
    if (!op) return fail(fmt::format("{}: {}", question, pa_error_text(conn->context())));
    if (!conn->wait_operation(op, connect_timeout_))
      return fail(ErrorKind::Timeout, fmt::format("{}: the sound server did not answer", question));
    return {};
  };

  auto asked = ask(pa_context_get_server_info(
                       conn->context(),
                       [](pa_context*, const pa_server_info* info, void* p) {
                         auto* q = static_cast<Query*>(p);
                         if (info && info->default_source_name) q->default_source = info->default_source_name;
                         pa_threaded_mainloop_signal(q->loop, 0);
                       },
                       &q),
                   "asking for the default input");
  if (!asked) return fail(std::move(asked.error()));
  if (q.default_source.empty()) return fail(ErrorKind::NotFound, "No input device available");

  asked = ask(pa_context_get_source_info_by_name(
                  conn->context(), q.default_source.c_str(),
                  [](pa_context*, const pa_source_info* info, int eol, void* p) {
                    auto* q = static_cast<Query*>(p);
                    // Called once for the source and once more to end the list, or only with an
                    // error. Just the first kind carries data, so `spec` stays empty for an
                    // unknown source.
                    if (!eol && info) {
                      q->spec = info->sample_spec;
                      q->name = info->name ? info->name : "";
                      q->description = info->description ? info->description : "";
                    }
                    pa_threaded_mainloop_signal(q->loop, 0);
                  },
                  &q),
              fmt::format("asking for the input '{}'", q.default_source));
  if (!asked) return fail(std::move(asked.error()));
  // The default names a source that has just gone away.
  if (!q.spec) return fail(ErrorKind::NotFound, "No input device available");
  return std::unique_ptr<audio::AudioDevice>(std::make_unique<PulseDevice>(conn, q.name, q.description, *q.spec));
}

}  // namespace quor::platform::pulse
