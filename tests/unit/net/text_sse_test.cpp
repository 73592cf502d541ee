/*
 * Checks the text helpers of the network layer with tables of literal input and expected output.
 * Cutting and charset conversion are plain calls whose results are compared byte for byte. The
 * event stream parser keeps state between calls, so feed_all gives each run a new parser, pushes
 * the pieces through it in order and returns the collected payloads, with the final parser state
 * on request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/sse.h"
#include "net/text.h"

namespace quor::net {
namespace {

// The limit may be exceeded by up to three bytes: a character that begins before byte 200 is kept
// whole, one that begins at byte 200 is left out. An emoji at bytes 199 to 202 therefore gives 203
// bytes.
TEST(CutAtCharBoundary, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t expected_bytes;
  };
  const std::string a199(199, 'a');
  const Case cases[] = {
      {"", 0},
      {std::string(200, 'a'), 200},
      {std::string(300, 'a'), 200},
      {a199 + "é" + "tail", 201},           // byte 200 is the second byte of é
      {a199 + "a" + "é", 200},              // é begins at byte 200: not kept
      {std::string(198, 'a') + "€x", 201},  // € (3 bytes) begins at 198
      {a199 + "😀z", 203},                   // 4-byte character begins at 199
  };
  for (const auto& c : cases) {
    const auto cut = cut_at_char_boundary(c.text, 200);
    EXPECT_EQ(cut.size(), c.expected_bytes) << c.text.size();
    EXPECT_EQ(cut, std::string_view(c.text).substr(0, c.expected_bytes));
  }
}

// An empty or unknown charset is read as UTF-8, and a byte that is invalid there becomes U+FFFD
// instead of failing the call. Charset names match in either case.
TEST(DecodeCharset, ConvertsDeclaredCharsetsToUtf8) {
  struct Case {
    std::string in, charset, out;
  };
  const Case cases[] = {
      {"Привет", "", "Привет"},
      {"Привет", "UTF-8", "Привет"},
      {"a\xFFz", "utf-8", "a\uFFFDz"},
      {"caf\xE9", "iso-8859-1", "café"},
      {"\xCF\xF0\xE8", "windows-1251", "При"},
      {"ok\xFF", "no-such-charset", "ok\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_charset(c.in, c.charset), c.out) << c.charset;
}

// The callback gets a view, so each payload is copied into an owned string. The state is read
// after the last piece, with no end-of-input call, so an unfinished line stays unfinished.
std::vector<std::string> feed_all(const std::vector<std::string>& pieces, SseDataParser::State* end = nullptr) {
  std::vector<std::string> payloads;
  SseDataParser parser([&](std::string_view p) { payloads.emplace_back(p); });
  for (const auto& piece : pieces) parser.feed(piece);
  if (end) *end = parser.state();
  return payloads;
}

TEST(SseDataParser, SplitsLinesAnywhereAndKeepsOnlyDataLines) {
  const std::string stream =
      ": comment\r\n"
      "event: message\n"
      "data: {\"a\":1}\r\n"
      "\r\n"
      "data:{\"no\":\"blank\"}\n"
      "data: \n"  // trimmed to "data:", too short to be a data line
      "  data: {\"b\":2}  \n"
      "data: [DONE]\n"
      "data: {\"after\":\"done\"}\n";
  // Two payloads survive: "data:" without a blank after it is no data line, blanks around a line
  // are trimmed, and what follows [DONE] is ignored.
  const std::vector<std::string> expected = {"{\"a\":1}", "{\"b\":2}"};

  SseDataParser::State end{};
  EXPECT_EQ(feed_all({stream}, &end), expected);
  EXPECT_EQ(end, SseDataParser::State::done);

  // One byte per feed puts a boundary inside each marker and between \r and \n, so a partial line
  // must survive from one call to the next.
  std::vector<std::string> bytes;
  for (char c : stream) bytes.emplace_back(1, c);
  EXPECT_EQ(feed_all(bytes, &end), expected);
  EXPECT_EQ(end, SseDataParser::State::done);

  // Every split point of the stream in two pieces gives the same events.
  for (std::size_t i = 0; i <= stream.size(); ++i)
    EXPECT_EQ(feed_all({stream.substr(0, i), stream.substr(i)}), expected) << i;
}

TEST(SseDataParser, AnUnterminatedLastLineIsDropped) {
  SseDataParser::State end{};
  EXPECT_EQ(feed_all({"data: one\n", "data: two"}, &end), std::vector<std::string>{"one"});
  EXPECT_EQ(end, SseDataParser::State::reading);
  // "[DONE]" needs its line feed too.
  EXPECT_EQ(feed_all({"data: [DONE]"}, &end), std::vector<std::string>{});
  EXPECT_EQ(end, SseDataParser::State::reading);
}

}  // namespace
}  // namespace quor::net
