// WAV output: a RIFF header with explicit little-endian fields, then the synth rendered in blocks so
// a long run never needs its whole sound in memory; written whole or not at all (OutputFile), so
// the header always matches the data.
#include "platform/files/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/output_file.h"

namespace guess {
namespace {

constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBytesPerSample = kBitsPerSample / 8;
constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kBlockSamples = 1 << 14;

// Writes `count` little-endian bytes of `value` at `at`; gives the position after them.
std::size_t PutLe(std::array<unsigned char, kHeaderBytes>& header, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) header[at++] = static_cast<unsigned char>(value >> (8 * i));
  return at;
}

std::size_t PutTag(std::array<unsigned char, kHeaderBytes>& header, std::size_t at, std::string_view tag) {
  for (char c : tag) header[at++] = static_cast<unsigned char>(c);
  return at;
}

}  // namespace

bool WriteWav(const std::string& path, const ToneSynth& synth, std::int64_t endSample, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (endSample < 0) return fail("negative length");
  const std::int64_t dataBytes = endSample * kBytesPerSample;
  // The RIFF size field is 32 bits and counts everything after its own 8 bytes.
  if (dataBytes > std::int64_t(0xFFFFFFFFu) - std::int64_t(kHeaderBytes - 8)) {
    return fail("the sound is too long for a WAV file (" + std::to_string(endSample / kSampleRate) + " s)");
  }

  OutputFile file;
  if (!file.Open(path, error)) return false;
  auto writeFailed = [&] {
    const int cause = errno;
    file.Discard();
    return fail(std::string("write failed (") + std::strerror(cause) + ")");
  };

  std::array<unsigned char, kHeaderBytes> header{};
  std::size_t at = PutTag(header, 0, "RIFF");
  at = PutLe(header, at, std::uint32_t(dataBytes + std::int64_t(kHeaderBytes) - 8), 4);
  at = PutTag(header, at, "WAVEfmt ");
  at = PutLe(header, at, 16, 4);  // size of the format chunk
  at = PutLe(header, at, 1, 2);   // PCM
  at = PutLe(header, at, 1, 2);   // mono
  at = PutLe(header, at, std::uint32_t(kSampleRate), 4);
  at = PutLe(header, at, std::uint32_t(kSampleRate) * kBytesPerSample, 4);  // bytes a second
  at = PutLe(header, at, kBytesPerSample, 2);                               // bytes a frame
  at = PutLe(header, at, kBitsPerSample, 2);
  at = PutTag(header, at, "data");
  PutLe(header, at, std::uint32_t(dataBytes), 4);
  if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return writeFailed();

  std::vector<std::int16_t> block(kBlockSamples);
  std::vector<unsigned char> bytes(std::endian::native == std::endian::little ? 0 : kBlockSamples * kBytesPerSample);
  for (std::int64_t first = 0; first < endSample;) {
    // A long silence is passed over, left for the file system to fill with zeros: most of a run
    // is quiet, and its samples need neither rendering nor writing.
    const std::int64_t silentTo = std::min(synth.NextSoundFrom(first), endSample);
    if (!file.direct() && silentTo - first >= std::int64_t(kBlockSamples)) {
      if (::fseeko(file.get(), off_t((silentTo - first) * kBytesPerSample), SEEK_CUR) != 0) return writeFailed();
      first = silentTo;
      continue;
    }
    const auto count = std::size_t(std::min<std::int64_t>(std::int64_t(kBlockSamples), endSample - first));
    synth.Render(first, std::span(block.data(), count));
    const void* data = block.data();
    if constexpr (std::endian::native != std::endian::little) {
      for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint16_t>(block[i]);
        bytes[2 * i] = static_cast<unsigned char>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
      }
      data = bytes.data();
    }
    if (std::fwrite(data, kBytesPerSample, count, file.get()) != count) return writeFailed();
    first += std::int64_t(count);
  }
  // A silence at the end was passed over too: the file still gets its whole length.
  if (!file.direct() &&
      (std::fflush(file.get()) != 0 || ::ftruncate(::fileno(file.get()), off_t(kHeaderBytes) + off_t(dataBytes)) != 0)) {
    return writeFailed();
  }
  return file.Commit(error);
}

}  // namespace guess
