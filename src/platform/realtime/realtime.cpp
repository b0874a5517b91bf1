// The wall clock and typed text, for the real-time backends.
#include "platform/realtime/realtime.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace guess {

// Two independent helpers that share no state: one reads the system clock as local time of day,
// the other decodes UTF-8 and keeps the printable Latin-1 characters. The time is split at the
// whole second by rounding down, so the calendar fields and the leftover hundredths come from one
// reading and the leftover is never negative.
std::int64_t LocalTimeOfDayHundredths() {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&whole, &local);
  const auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count() / 10;
  // A leap second reads as the last second of its minute.
  return ((std::int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 100 + hundredths;
}

std::vector<unsigned char> PrintableLatin1(std::string_view utf8) {
  std::vector<unsigned char> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // Only one byte is skipped, so decoding picks up again at the next possible lead byte.
    if (length == 0 || i + length > utf8.size()) {
      ++i;
      continue;
    }
    // Drops the length marker bits: for C3 A9 the lead leaves 3, and the next byte makes it E9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3Fu);
    }
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || code < kShortest[length]) {  // overlong forms are broken too
      ++i;
      continue;
    }
    i += length;
    if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF)) out.push_back(static_cast<unsigned char>(code));
  }
  return out;
}

}  // namespace guess
