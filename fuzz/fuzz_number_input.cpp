// Any typed line gives a value, "Redo from start" or "Overflow" — and a value is what it says.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/number_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  guess::ParsedNumber parsed = guess::ParseTypedNumber(line);
  if (parsed.result != guess::ParsedNumber::Result::Value && parsed.value != 0) std::abort();
  return 0;
}
