/*
 * Checks the 44-byte header that encode_wav puts before the PCM data, field by field at fixed
 * offsets, and that the data follows unchanged. The three helpers read little-endian numbers and
 * four-letter tags from the output bytes, independently of the machine's own byte order.
 */
#include "audio/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quor::audio {
namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& v, std::size_t i) {
  // The top byte is widened to unsigned before its shift; as an int, a value of 0x80 or more would
  // run into the sign bit.
  return v[i] | (v[i + 1] << 8) | (v[i + 2] << 16) | (static_cast<std::uint32_t>(v[i + 3]) << 24);
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& v, std::size_t i) {
  return static_cast<std::uint16_t>(v[i] | (v[i + 1] << 8));
}
std::string tag_at(const std::vector<std::uint8_t>& v, std::size_t i) {
  return std::string(reinterpret_cast<const char*>(v.data() + i), 4);
}

TEST(EncodeWav, HeaderFields) {
  struct Case {
    std::size_t data_len;
    std::uint32_t rate;
    std::uint32_t byte_rate;
  };
  const Case cases[] = {
      {0, 16000, 32000},           {640, 16000, 32000}, {3, 44100, 88200},  // odd length: written as given
      {2, 0x0FFFFFFF, 0x1FFFFFFE}, {2, 0x10000000, 0},                      // 32-bit arithmetic: rate × 16 wraps to 0
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> pcm(c.data_len);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const auto wav = encode_wav(pcm, c.rate);
    ASSERT_EQ(wav.size(), 44 + c.data_len);
    EXPECT_EQ(tag_at(wav, 0), "RIFF");
    // The RIFF size leaves out the tag and the size field themselves, 8 of the 44 header bytes.
    EXPECT_EQ(u32_at(wav, 4), c.data_len + 36);
    EXPECT_EQ(tag_at(wav, 8), "WAVE");
    EXPECT_EQ(tag_at(wav, 12), "fmt ");
    EXPECT_EQ(u32_at(wav, 16), 16u);
    EXPECT_EQ(u16_at(wav, 20), 1);
    EXPECT_EQ(u16_at(wav, 22), 1);
    EXPECT_EQ(u32_at(wav, 24), c.rate);
    EXPECT_EQ(u32_at(wav, 28), c.byte_rate);
    // One channel of 16 bits makes 2 bytes per frame.
    EXPECT_EQ(u16_at(wav, 32), 2);
    EXPECT_EQ(u16_at(wav, 34), 16);
    EXPECT_EQ(tag_at(wav, 36), "data");
    EXPECT_EQ(u32_at(wav, 40), c.data_len);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
  }
}

}  // namespace
}  // namespace quor::audio
