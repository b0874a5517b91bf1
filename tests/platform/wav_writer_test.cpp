// The WAV file: its header fields, its length, that its samples are the synth's, and its errors.
#include "platform/files/wav_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/test_support.h"

namespace guess {
namespace {

// Writes short synthesised sounds to disk with WriteWav, reads the files back as raw bytes and
// checks them against a 44-byte header layout and against what the synth itself renders. ReadFile
// fetches the bytes, and Le and Tag pick numbers and four-letter marks out of them by offset.
// Neither helper checks its range, so the tests assert the file's size before they decode
// anything. The last test covers refusals: a folder that isn't there and a sound too long for the
// header.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes from the last byte down to the first, so the byte at the lowest offset ends up lowest in
// the value: 80 BB 00 00 gives 0xBB80, or 48000. A count above 4 would shift the upper bytes out.
std::uint32_t Le(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + std::size_t(i)];
  return value;
}

std::string Tag(const std::vector<unsigned char>& bytes, std::size_t at) {
  return std::string(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4));
}

TEST(WavWriter, HeaderLengthAndSamples) {
  ToneSynth synth;
  synth.AddTone(10, 40, 1760);
  // The file runs on past the sound when the run lasted longer.
  const std::int64_t end = synth.EndSample() + 1000;
  const std::string path = testing::OutputDir("wav") + "/tone.wav";
  std::string error;
  ASSERT_TRUE(WriteWav(path, synth, end, &error)) << error;

  const auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 44 + 2 * std::size_t(end));
  EXPECT_EQ(Tag(bytes, 0), "RIFF");
  EXPECT_EQ(Le(bytes, 4, 4), bytes.size() - 8);
  EXPECT_EQ(Tag(bytes, 8), "WAVE");
  EXPECT_EQ(Tag(bytes, 12), "fmt ");
  EXPECT_EQ(Le(bytes, 16, 4), 16u);
  EXPECT_EQ(Le(bytes, 20, 2), 1u);      // PCM
  EXPECT_EQ(Le(bytes, 22, 2), 1u);      // mono
  EXPECT_EQ(Le(bytes, 24, 4), 48000u);  // sample rate
  EXPECT_EQ(Le(bytes, 28, 4), 96000u);  // bytes a second
  EXPECT_EQ(Le(bytes, 32, 2), 2u);      // bytes a frame
  EXPECT_EQ(Le(bytes, 34, 2), 16u);     // bits a sample
  EXPECT_EQ(Tag(bytes, 36), "data");
  EXPECT_EQ(Le(bytes, 40, 4), 2u * std::uint32_t(end));

  std::vector<std::int16_t> expected(static_cast<std::size_t>(end));
  synth.Render(0, expected);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The two bytes come back unsigned and the cast restores the sign: FF FF reads as 65535 and
    // becomes -1.
    ASSERT_EQ(std::int16_t(Le(bytes, 44 + 2 * i, 2)), expected[i]) << "sample " << i;
  }
}

TEST(WavWriter, LongSilencesBetweenAndAfterTheTonesReadAsZeros) {
  ToneSynth synth;
  synth.AddTone(0, 40, 1760);
  synth.AddTone(2000, 40, 900);  // after some 3.4 s of silence
  const std::int64_t end = synth.EndSample() + 3 * kSampleRate;
  const std::string path = testing::OutputDir("wav") + "/silences.wav";
  ASSERT_TRUE(WriteWav(path, synth, end));
  const auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 44 + 2 * std::size_t(end));
  EXPECT_EQ(Le(bytes, 40, 4), 2u * std::uint32_t(end));
  std::vector<std::int16_t> expected(static_cast<std::size_t>(end));
  synth.Render(0, expected);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(std::int16_t(Le(bytes, 44 + 2 * i, 2)), expected[i]) << "sample " << i;
  }
}

TEST(WavWriter, EmptySoundIsAValidFile) {
  const std::string path = testing::OutputDir("wav") + "/empty.wav";
  ASSERT_TRUE(WriteWav(path, ToneSynth(), 0));
  const auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(Le(bytes, 40, 4), 0u);
}

TEST(WavWriter, ReportsWhatItCannotWrite) {
  std::string error;
  const std::string missing = testing::OutputDir("wav") + "/no-such-dir/x.wav";
  EXPECT_FALSE(WriteWav(missing, ToneSynth(), 10, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  // Longer than 32-bit sizes allow: refused before anything is written.
  const std::string tooLong = testing::OutputDir("wav") + "/too-long.wav";
  // A file left by an earlier run would make the last check fail.
  std::filesystem::remove(tooLong);
  error.clear();
  // 3221225472 samples at 2 bytes each make 6442450944 bytes, past the 4294967295 a 32-bit size
  // field holds, though the sample count alone would fit. The shift needs a 64-bit operand, as 3
  // << 30 overflows a 32-bit int.
  EXPECT_FALSE(WriteWav(tooLong, ToneSynth(), std::int64_t(3) << 30, &error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(tooLong));
}

}  // namespace
}  // namespace guess
