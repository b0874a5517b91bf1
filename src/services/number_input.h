// The number a typed line stands for: blanks ignored, either case, optional sign, digits,
// optional fraction and E or D exponent; rounded half to even into a 16-bit integer.
#pragma once

#include <cstdint>
#include <string_view>

namespace guess {

struct ParsedNumber {
  enum class Result { Value, Redo, Overflow };
  Result result = Result::Value;
  std::int16_t value = 0;
};

ParsedNumber ParseTypedNumber(std::string_view line);

}  // namespace guess
