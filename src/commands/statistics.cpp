#include "commands/statistics.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "commands/command_table.h"
#include "core/json_record.h"
#include "core/unicode.h"

namespace quor::commands {

namespace {
using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// The value of the `n` decimal digits at `p`; -1 when one is no digit.
int digits(std::string_view s, std::size_t p, std::size_t n) {
  int v = 0;
  for (std::size_t i = p; i < p + n; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A calendar day as a number, for sets and ordering.
int day_number(const year_month_day& d) {
  return sys_days(d).time_since_epoch().count();
}

bool is_ascii_white_space(unsigned char b) {
  return b == ' ' || (b >= 0x09 && b <= 0x0d);
}

// Whether the text is White_Space alone; stops at the first other character
// (a dictation's text nearly always begins with one).
bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (!is_ascii_white_space(b)) return false;
      ++i;
      continue;
    }
    const unicode::Char c = unicode::decode_multibyte(text, i);
    if (c.invalid || !unicode::is_white_space(c.cp)) return false;
    i += c.length;
  }
  return true;
}
}  // namespace

std::optional<year_month_day> parse_timestamp_date(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
  const int h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 60) return std::nullopt;
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!date.ok()) return std::nullopt;
  return date;
}

year_month_day local_date_of(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return year_month_day{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                        day(static_cast<unsigned>(tm.tm_mday))};
}

namespace {
// How count_words treats a byte: 0 ASCII white space, 1 anything that is not
// white space by itself (other ASCII, the lead or continuation bytes of
// characters that are never white space, invalid bytes), 2 the lead byte of
// a character that may be white space (U+0085, U+00A0: C2; U+1680: E1;
// U+2000..U+205F: E2; U+3000: E3), which is decoded.
struct ByteClasses {
  std::uint8_t of[256];
  constexpr ByteClasses() : of{} {
    for (int b = 0; b < 256; ++b) of[b] = 1;
    for (int b : {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20}) of[b] = 0;
    for (int b : {0xc2, 0xe1, 0xe2, 0xe3}) of[b] = 2;
  }
};
constexpr ByteClasses kByteClasses;

constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// For eight ASCII bytes (high bits clear): the high bit of every byte that is
// not white space (0x09..0x0d, 0x20). Each byte's sum stays below 0x100, so
// no carry crosses into the next byte.
constexpr std::uint64_t ascii_non_space(std::uint64_t block) {
  const std::uint64_t not_blank = ((block ^ (0x20 * kLowBits)) + 0x7f * kLowBits) & kHighBits;
  const std::uint64_t from_tab = (block + 0x77 * kLowBits) & kHighBits;  // >= 0x09
  const std::uint64_t upto_cr = ~(block + 0x72 * kLowBits) & kHighBits;  // <= 0x0d
  return not_blank & ~(from_tab & upto_cr) & kHighBits;
}

// The number of bytes of `high` with the high bit set (no other bit is):
// the bytes' 0/1 values summed into the top byte, without the library call
// that std::popcount becomes on the baseline x86-64 instruction set.
constexpr std::uint64_t count_high_bits(std::uint64_t high) {
  return ((high >> 7) * kLowBits) >> 56;
}

// The number of set bits of a 16-bit mask, in the same spirit.
constexpr unsigned count_bits16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0f0fu;
  return (x + (x >> 8)) & 0x1fu;
}
}  // namespace

std::uint64_t count_words(std::string_view text) {
  // A word starts at every character that is not white space and follows
  // white space or the start. A continuation byte inside a valid character
  // always follows its lead byte, so it never starts a word; a stray one is
  // an invalid byte, which is a character of its own, as decoding says.
  std::uint64_t words = 0;
  unsigned in_word = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
#if defined(__SSE2__)
    // Runs of ASCII (most of a dictation's text) sixteen bytes at a time:
    // bit k of each mask is byte k; ASCII bytes compare alike signed.
    if (i + 16 <= n) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (_mm_movemask_epi8(block) == 0) {
        const __m128i blank = _mm_cmpeq_epi8(block, _mm_set1_epi8(0x20));
        const __m128i control =
            _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x08)), _mm_cmplt_epi8(block, _mm_set1_epi8(0x0e)));
        const unsigned space = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, control)));
        const unsigned non_space = ~space & 0xffffu;
        words += count_bits16(non_space & ~((non_space << 1) | in_word));
        in_word = non_space >> 15;
        i += 16;
        continue;
      }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      // Runs of ASCII eight bytes at a time.
      if (i + 8 <= n) {
        std::uint64_t block;
        std::memcpy(&block, p + i, 8);
        if ((block & kHighBits) == 0) {
          const std::uint64_t non_space = ascii_non_space(block);
          // Byte k starts a word when it is not white space and byte k-1
          // (for the first byte: the byte before the block) is.
          const std::uint64_t before = (non_space << 8) | (std::uint64_t{in_word} << 7);
          words += count_high_bits(non_space & ~before);
          in_word = static_cast<unsigned>(non_space >> 63);
          i += 8;
          continue;
        }
      }
    }
    unsigned k = kByteClasses.of[p[i]];
    std::size_t length = 1;
    if (k == 2) {
      const unicode::Char c = unicode::decode_multibyte(text, i);
      k = (!c.invalid && unicode::is_white_space(c.cp)) ? 0 : 1;
      length = c.length;
    }
    words += k & (in_word ^ 1u);
    in_word = k;
    i += length;
  }
  return words;
}

std::string_view counted_text(const HistoryStatsView& row) {
  return is_blank(row.polished_text) ? row.raw_text : row.polished_text;
}

namespace {
// "%Y-%m-%d" of a date the strict parser read: four digits of year and two
// of month and day, so this is the label as the row wrote it.
std::string date_label(const year_month_day& d) {
  const int y = static_cast<int>(d.year());
  const auto m = static_cast<unsigned>(d.month());
  const auto dd = static_cast<unsigned>(d.day());
  std::string s = "0000-00-00";
  s[0] = static_cast<char>('0' + y / 1000);
  s[1] = static_cast<char>('0' + y / 100 % 10);
  s[2] = static_cast<char>('0' + y / 10 % 10);
  s[3] = static_cast<char>('0' + y % 10);
  s[5] = static_cast<char>('0' + m / 10);
  s[6] = static_cast<char>('0' + m % 10);
  s[8] = static_cast<char>('0' + dd / 10);
  s[9] = static_cast<char>('0' + dd % 10);
  return s;
}
}  // namespace

CountedRow count_row(const HistoryStatsView& row) {
  return CountedRow{
      .date = parse_timestamp_date(row.created_at),
      .words = count_words(counted_text(row)),
      .duration_ms = row.duration_ms,
  };
}

StatsSummary summarize(const std::vector<CountedRow>& rows, year_month_day today) {
  StatsSummary s;
  s.total_dictations = rows.size();
  std::vector<int> active;
  active.reserve(rows.size());
  const int today_n = day_number(today);
  for (const auto& row : rows) {
    s.total_words += row.words;
    if (row.date) {
      const int n = day_number(*row.date);
      // Rows mostly come in date order: a day like the one before adds nothing.
      if (active.empty() || active.back() != n) active.push_back(n);
      if (n == today_n) ++s.today;
    }
  }
  std::sort(active.begin(), active.end());
  active.erase(std::unique(active.begin(), active.end()), active.end());
  auto is_active = [&](int n) { return std::binary_search(active.begin(), active.end(), n); };
  // Calendar days: sys_days counts whole days, so stepping back is one day
  // whatever the local clock did that night.
  int d = is_active(today_n) ? today_n : day_number(year_month_day(sys_days(today) - days(1)));
  while (is_active(d)) {
    ++s.streak;
    --d;
  }
  return s;
}

TimeStats time_stats(const std::vector<CountedRow>& rows) {
  // Keyed by day number: for four-digit years that is the order of the
  // "%Y-%m-%d" labels.
  std::map<int, DayStats> by_day;
  int last_day = 0;
  DayStats* last = nullptr;  // the day of the row before (map nodes stay put)
  for (const auto& row : rows) {
    if (!row.date) continue;
    const std::uint64_t w = row.words;
    const double words = static_cast<double>(w);
    const double typed = words / kTypingWpm * 60.0;
    const bool measured = row.duration_ms && *row.duration_ms > 0;
    const double spoke = measured ? static_cast<double>(*row.duration_ms) / 1000.0 : words / kSpeakingWpm * 60.0;

    const int n = day_number(*row.date);
    if (!last || n != last_day) {
      // Rows mostly come in date order: a later day goes at the end.
      const bool later = by_day.empty() || n > by_day.rbegin()->first;
      auto [it, fresh] = later ? std::pair{by_day.try_emplace(by_day.end(), n), true} : by_day.try_emplace(n);
      if (fresh) it->second.date = date_label(*row.date);
      last_day = n;
      last = &it->second;
    }
    DayStats& day_stats = *last;
    day_stats.saved_seconds += std::max(typed - spoke, 0.0);
    day_stats.words += w;
    day_stats.dictations += 1;
    day_stats.typed_seconds += typed;
    day_stats.spoke_seconds += spoke;
    if (measured) {
      day_stats.measured_seconds += spoke;
      day_stats.measured_words += w;
    }
  }
  TimeStats out;
  out.days.reserve(by_day.size());
  for (auto& [n, d] : by_day) out.days.push_back(std::move(d));
  if (!out.days.empty()) out.since = out.days.front().date;
  return out;
}

namespace {
// Every row of one of the store's statistics queries, counted while visited.
Result<std::vector<CountedRow>> counted_rows(HistoryStore& store,
                                             Status (HistoryStore::*visit)(const HistoryStatsVisitor&)) {
  std::vector<CountedRow> rows;
  rows.reserve(static_cast<std::size_t>(db::kHistoryKeep) + 1);
  auto read = (store.*visit)([&rows](const HistoryStatsView& row) { rows.push_back(count_row(row)); });
  if (!read) return fail(std::move(read.error()));
  return rows;
}

// The records as the page receives them, built straight into the
// dispatcher's JSON (a day list of a few years is thousands of objects).
Json to_page(const StatsSummary& s) {
  return Json{{"total_dictations", s.total_dictations},
              {"total_words", s.total_words},
              {"today", s.today},
              {"streak", s.streak}};
}

Json to_page(const TimeStats& t) {
  Json days = Json::array();
  days.get_ref<Json::array_t&>().reserve(t.days.size());
  for (const DayStats& d : t.days) {
    Json day = Json::object();
    auto& o = day.get_ref<Json::object_t&>();
    // In key order, each at the end: no key comparisons.
    o.emplace_hint(o.end(), "date", d.date);
    o.emplace_hint(o.end(), "dictations", d.dictations);
    o.emplace_hint(o.end(), "measured_seconds", d.measured_seconds);
    o.emplace_hint(o.end(), "measured_words", d.measured_words);
    o.emplace_hint(o.end(), "saved_seconds", d.saved_seconds);
    o.emplace_hint(o.end(), "spoke_seconds", d.spoke_seconds);
    o.emplace_hint(o.end(), "typed_seconds", d.typed_seconds);
    o.emplace_hint(o.end(), "words", d.words);
    days.push_back(std::move(day));
  }
  Json out = Json::object();
  out["days"] = std::move(days);
  out["since"] = t.since ? Json(*t.since) : Json(nullptr);
  return out;
}
}  // namespace

void add_statistics_commands(Dispatcher& d, const CommandContext& ctx) {
  add_table_command(d, "get_stats", CommandBody([&ctx](const Invocation&) -> Result<Json> {
                      auto rows = counted_rows(ctx.history, &HistoryStore::visit_stats_rows);
                      if (!rows) return fail(rows.error());
                      return to_page(summarize(*rows, local_date_of(ctx.now())));
                    }));
  add_table_command(d, "get_time_stats", CommandBody([&ctx](const Invocation&) -> Result<Json> {
                      auto rows = counted_rows(ctx.history, &HistoryStore::visit_time_stats_rows);
                      if (!rows) return fail(rows.error());
                      return to_page(time_stats(*rows));
                    }));
}

}  // namespace quor::commands
