#pragma once
// A streaming band-limited resampler (libsoxr) for one channel of float
// samples. It keeps its filter state across calls, so a stream cut into
// buffers of any size resamples exactly like the whole signal, and content
// above the target's Nyquist frequency is filtered out instead of folding
// back into the speech band.
//
// Thread safety: one thread at a time.

#include <memory>
#include <span>
#include <vector>

#include "core/error.h"

struct soxr;

namespace quor::audio {

class Resampler {
 public:
  [[nodiscard]] static Result<Resampler> create(double input_rate, double output_rate);

  Resampler(Resampler&&) noexcept = default;
  Resampler& operator=(Resampler&&) noexcept = default;

  // Resamples `input` and appends what the filter releases to `output`.
  // The filter holds back a few milliseconds (its delay); they come out with
  // the following buffers.
  void process(std::span<const float> input, std::vector<float>& output);

  [[nodiscard]] double ratio() const { return ratio_; }  // input rate / output rate

 private:
  struct Deleter {
    void operator()(soxr* s) const;
  };
  Resampler(std::unique_ptr<soxr, Deleter> s, double ratio) : soxr_(std::move(s)), ratio_(ratio) {}
  std::unique_ptr<soxr, Deleter> soxr_;
  double ratio_ = 1.0;
};

}  // namespace quor::audio
