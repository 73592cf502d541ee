/*
 * Looks up embedded files by exact path and unpacks Brotli data in memory; the two functions are
 * independent of each other.
 */
#include "platform/linux/gtk/assets.h"

#include <brotli/decode.h>

#include <memory>

namespace quor::platform::gtk {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view request_path) {
  // Only one slash goes: "//a.js" becomes "/a.js", which does not match "a.js".
  if (request_path.starts_with('/')) request_path.remove_prefix(1);
  if (request_path.empty()) request_path = "index.html";
  for (const auto& a : table) {
    if (a.path == request_path) return &a;
  }
  return nullptr;
}

Result<std::string> brotli_decompress(std::span<const unsigned char> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("cannot create a Brotli decoder");
  std::string out;
  const uint8_t* next_in = data.data();
  size_t avail_in = data.size();
  char buffer[64 * 1024];
  for (;;) {
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
    size_t avail_out = sizeof(buffer);
    auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Appended before the result is checked, so the last, partly filled buffer counts too: 150000
    // bytes arrive as 65536, 65536 and 18928.
    out.append(buffer, sizeof(buffer) - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The first call already offered all the input, so a wish for more means the stream is cut
    // short; empty input ends here as well.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return fail("truncated Brotli stream");
    return fail(std::string("corrupt Brotli stream: ") +
                BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

}  // namespace quor::platform::gtk
