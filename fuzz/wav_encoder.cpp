// libFuzzer target: the WAV encoder. The first four bytes give the sample
// rate, the rest is the PCM; the image must be the 44-byte header (with the
// lengths and rate read back) followed by the PCM unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "audio/wav.h"

namespace {
std::uint32_t u32_at(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t rate = u32_at(data);
  const std::span<const std::uint8_t> pcm(data + 4, size - 4);
  const auto wav = quor::audio::encode_wav(pcm, rate);
  if (wav.size() != 44 + pcm.size()) std::abort();
  if (std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 36, "data", 4) != 0) std::abort();
  if (u32_at(wav.data() + 4) != static_cast<std::uint32_t>(pcm.size() + 36)) std::abort();
  if (u32_at(wav.data() + 24) != rate || u32_at(wav.data() + 40) != pcm.size()) std::abort();
  if (!pcm.empty() && std::memcmp(wav.data() + 44, pcm.data(), pcm.size()) != 0) std::abort();
  return 0;
}
