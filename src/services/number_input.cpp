// Reading a typed line as a 16-bit integer. Works on the decimal digits themselves, so no binary
// fraction can tip a half the wrong way and no exponent, however long, can overflow or hang.
#include "services/number_input.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace guess {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::int64_t kExponentCap = 1'000'000'000;  // far beyond any digit count a line can hold

}  // namespace

ParsedNumber ParseTypedNumber(std::string_view line) {
  using Result = ParsedNumber::Result;
  std::string text;
  for (char c : line)
    if (c != ' ') text += char(std::toupper(static_cast<unsigned char>(c)));
  if (text.empty()) return {Result::Value, 0};

  std::size_t at = 0;
  const auto more = [&] { return at < text.size(); };
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';

  std::string digits;  // integer and fraction digits together
  std::int64_t fractionDigits = 0;
  while (more() && IsDigit(text[at])) digits += text[at++];
  if (more() && text[at] == '.') {
    ++at;
    while (more() && IsDigit(text[at])) digits += text[at++], ++fractionDigits;
  }
  if (digits.empty()) return {Result::Redo, 0};

  std::int64_t exponent = 0;
  if (more() && (text[at] == 'E' || text[at] == 'D')) {
    ++at;
    bool negativeExponent = false;
    if (more() && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
    if (!more() || !IsDigit(text[at])) return {Result::Redo, 0};
    while (more() && IsDigit(text[at])) exponent = std::min(exponent * 10 + (text[at++] - '0'), kExponentCap);
    if (negativeExponent) exponent = -exponent;
  }
  if (more()) return {Result::Redo, 0};

  const std::size_t firstSignificant = digits.find_first_not_of('0');
  if (firstSignificant == std::string::npos) return {Result::Value, 0};
  digits.erase(0, firstSignificant);

  // The value is digits × 10^(exponent − fractionDigits); this many of its digits stand before the point.
  const std::int64_t integerDigits = std::int64_t(digits.size()) + exponent - fractionDigits;
  if (integerDigits > 5) return {Result::Overflow, 0};  // at least 100000
  if (integerDigits < 0) return {Result::Value, 0};     // below 0.1

  std::int64_t magnitude = 0;
  for (std::int64_t i = 0; i < integerDigits; ++i)
    magnitude = magnitude * 10 + (std::size_t(i) < digits.size() ? digits[std::size_t(i)] - '0' : 0);
  if (std::size_t(integerDigits) < digits.size()) {
    const std::string_view rest = std::string_view(digits).substr(std::size_t(integerDigits));
    const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string_view::npos);
    const bool half = rest[0] == '5' && !aboveHalf;
    if (aboveHalf || (half && magnitude % 2 == 1)) ++magnitude;
  }

  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < -32768 || value > 32767) return {Result::Overflow, 0};
  return {Result::Value, std::int16_t(value)};
}

}  // namespace guess
