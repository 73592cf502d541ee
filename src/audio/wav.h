#pragma once
// WAV file images of the program's 16-bit mono PCM.
//
// Thread safety: pure function; any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace quor::audio {

inline constexpr std::size_t kWavHeaderSize = 44;

// A WAV image: the 44-byte RIFF header for one channel of 16-bit PCM at
// `sample_rate`, followed by `pcm` unchanged. The size fields are 32-bit, as
// the format has them (the pipeline's uploads stay far below 4 GiB).
[[nodiscard]] std::vector<std::uint8_t> encode_wav(std::span<const std::uint8_t> pcm, std::uint32_t sample_rate);

}  // namespace quor::audio
