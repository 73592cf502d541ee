/*
 * Builds the whole WAV image in one buffer, writing each header field at its fixed offset and then
 * copying the samples behind it.
 */
#include "audio/wav.h"

#include <cstring>

namespace quor::audio {
namespace {

// Shifts give little-endian order on every host: 16000 (0x3E80) becomes 80 3E 00 00.
void put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::vector<std::uint8_t> encode_wav(std::span<const std::uint8_t> pcm, std::uint32_t sample_rate) {
  std::vector<std::uint8_t> out(kWavHeaderSize + pcm.size());
  std::uint8_t* h = out.data();
  const auto data_len = static_cast<std::uint32_t>(pcm.size());
  std::memcpy(h + 0, "RIFF", 4);
  // Counts what follows the first 8 bytes: 36 header bytes plus the samples, so 640 bytes of PCM
  // give 676.
  put_u32(h + 4, data_len + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);  // PCM
  put_u16(h + 22, 1);  // one channel
  put_u32(h + 24, sample_rate);
  // Bytes per second: 32000 at 16000 Hz.
  put_u32(h + 28, sample_rate * 16u / 8u);
  put_u16(h + 32, 2);   // bytes per frame
  put_u16(h + 34, 16);  // bits per sample
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_len);
  if (!pcm.empty()) std::memcpy(h + kWavHeaderSize, pcm.data(), pcm.size());
  return out;
}

}  // namespace quor::audio
