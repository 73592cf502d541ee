#include "audio/resampler.h"

#include <soxr.h>

#include <cmath>
#include <string>

namespace quor::audio {

void Resampler::Deleter::operator()(soxr* s) const {
  soxr_delete(s);
}

Result<Resampler> Resampler::create(double input_rate, double output_rate) {
  if (!(input_rate > 0) || !(output_rate > 0)) return fail("invalid resampling rates");
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  // High quality keeps the pass band flat to about 0.91 of the output's
  // Nyquist frequency and stops aliases well below the 16-bit noise floor.
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // One thread: this runs inside the audio callback and must not fan out.
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t s = soxr_create(input_rate, output_rate, 1, &error, &io, &quality, &runtime);
  if (error || !s) {
    if (s) soxr_delete(s);
    return fail(std::string("Failed to create resampler: ") + (error ? error : "unknown error"));
  }
  return Resampler(std::unique_ptr<soxr, Deleter>(s), input_rate / output_rate);
}

void Resampler::process(std::span<const float> input, std::vector<float>& output) {
  if (input.empty()) return;
  const float* in = input.data();
  size_t left = input.size();
  while (left > 0) {
    size_t room = static_cast<size_t>(std::ceil(static_cast<double>(left) / ratio_)) + 64;
    size_t start = output.size();
    output.resize(start + room);
    size_t used = 0, produced = 0;
    soxr_error_t error = soxr_process(soxr_.get(), in, left, &used, output.data() + start, room, &produced);
    output.resize(start + produced);
    if (error || used == 0) break;  // nothing more can be taken now
    in += used;
    left -= used;
  }
}

}  // namespace quor::audio
