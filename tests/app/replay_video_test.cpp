// guess-game-replay --video, checked through the files themselves with the real ffprobe and ffmpeg:
// one whole lost game a format and its streams; in one of them frames picked at known moments (the
// rings growing, the cursor blinking, the title, the melt) and the sound against the picture; and
// the endless pause after a win cut to ten seconds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 960;
constexpr int kHeight = 720;
constexpr double kFrame = 1.0 / 60;
// A lost game with a second's wait in the first line read, so the cursor has time to blink.
constexpr const char* kLostGame = "{input}{wait 1}5{enter}{input}6{enter}";
constexpr const char* kClock = "12:34:56.78";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command; gives its exit status and hands its standard output to `read` as it comes.
int RunCommand(const std::string& command, const std::function<void(FILE*)>& read = {}) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  if (read) read(pipe);
  std::array<char, 4096> rest{};
  while (std::fread(rest.data(), 1, rest.size(), pipe) > 0) {
  }
  const int raw = pclose(pipe);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  const int result = RunCommand(command, [&](FILE* pipe) {
    std::array<char, 65536> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  });
  if (status) *status = result;
  return out;
}

bool HaveFfmpeg() { return RunCommand("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null") == 0; }

int Replay(const std::vector<std::string>& args, const fs::path& dir) {
  std::string command = Quoted(GUESS_REPLAY_BIN);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  return RunCommand(command + " >" + Quoted((dir / "stdout").string()) + " 2>" + Quoted((dir / "stderr").string()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path RunDir(const std::string& name) {
  const fs::path dir = fs::path(guess::testing::OutputDir("replay-video")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The log's events, each as its fields (strings without their quotes).
using Event = std::map<std::string, std::string>;

std::vector<Event> ReadLog(const fs::path& path) {
  std::vector<Event> events;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    Event event;
    std::size_t at = 1;
    while (at < line.size()) {
      const std::size_t nameEnd = line.find('"', at + 1);
      const std::string name = line.substr(at + 1, nameEnd - at - 1);
      std::size_t valueStart = nameEnd + 2;
      std::size_t valueEnd = 0;
      if (line[valueStart] == '"') {
        valueEnd = line.find('"', ++valueStart);
        event[name] = line.substr(valueStart, valueEnd - valueStart);
        ++valueEnd;
      } else {
        valueEnd = line.find_first_of(",}", valueStart);
        event[name] = line.substr(valueStart, valueEnd - valueStart);
      }
      at = valueEnd + 1;
    }
    events.push_back(event);
  }
  return events;
}

std::vector<std::int64_t> TicksOf(const std::vector<Event>& log, const std::string& kind) {
  std::vector<std::int64_t> ticks;
  for (const Event& event : log)
    if (event.at("event") == kind) ticks.push_back(std::stoll(event.at("tick")));
  return ticks;
}

double Seconds(std::int64_t tick) { return double(tick) * 2048.0 / 1193182.0; }
// The first frame at or after the start of `tick`: frame k is the moment k / 60 s.
std::int64_t FrameOf(std::int64_t tick) { return (tick * 122880 + 1193181) / 1193182; }

// ffprobe's streams and format, each a map of its fields.
std::vector<std::map<std::string, std::string>> Probe(const fs::path& file) {
  const std::string text = Output("ffprobe -v error -count_packets -show_entries "
                                  "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_packets:format=duration "
                                  "-of compact " + Quoted(file.string()));
  std::vector<std::map<std::string, std::string>> sections;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    std::string part;
    std::getline(parts, part, '|');
    fields["section"] = part;
    while (std::getline(parts, part, '|')) {
      const std::size_t equals = part.find('=');
      if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
    }
    sections.push_back(fields);
  }
  return sections;
}

struct Picture {
  std::vector<std::uint8_t> rgb;
  std::uint32_t At(int x, int y) const {
    const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 3;
    return std::uint32_t(rgb[at]) << 16 | std::uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
  }
  int Brightness(int x, int y) const {
    const std::uint32_t c = At(x, y);
    return std::max({int(c >> 16), int(c >> 8 & 255), int(c & 255)});
  }
};

// The frames numbered `wanted`, decoded, by frame number.
std::map<std::int64_t, Picture> Frames(const fs::path& file, std::set<std::int64_t> wanted) {
  std::string select;
  for (std::int64_t n : wanted) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(n) + ")";
  const std::string out = Output("ffmpeg -v error -i " + Quoted(file.string()) + " -vf " + Quoted("select=" + select) +
                                 " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  std::map<std::int64_t, Picture> frames;
  const std::size_t size = std::size_t(kWidth) * kHeight * 3;
  auto next = wanted.begin();
  for (std::size_t at = 0; at + size <= out.size() && next != wanted.end(); at += size, ++next)
    frames[*next].rgb.assign(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + size));
  return frames;
}

std::vector<std::int16_t> Sound(const fs::path& file) {
  const std::string out = Output("ffmpeg -v error -i " + Quoted(file.string()) + " -vn -f s16le -ac 1 -ar 48000 -");
  std::vector<std::int16_t> samples(out.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::int16_t(std::uint16_t(std::uint8_t(out[2 * i])) | std::uint16_t(std::uint8_t(out[2 * i + 1])) << 8);
  return samples;
}

// The bar of two scan lines at the bottom of mode 9's cell (row, column), in the video, less a pixel
// of its edges, which the encoder blurs.
struct Area {
  int x0, y0, x1, y1;
};
Area CursorArea(int row, int column) {
  const int x = int((column - 1) * 8 * 1.5);
  const int y = int((row * 14 - 2) * (720.0 / 350));
  return {x + 2, y + 1, x + 10, y + 3};
}

template <typename Test>
int Count(const Area& area, Test test) {
  int count = 0;
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) count += test(x, y);
  return count;
}

// A video of the lost game in a format: its file, the run's log, its last tick and the frames it
// should have.
struct LostGameVideo {
  fs::path video;
  std::vector<Event> log;
  std::int64_t end = 0;
  std::int64_t frames = 0;
};

struct Format {
  std::string extension, picture, sound;  // the file's extension, the codecs of its two streams
};
std::ostream& operator<<(std::ostream& out, const Format& format) { return out << format.extension; }

void MakeLostGame(const Format& format, LostGameVideo& made, const std::string& folder = "") {
  const fs::path dir = RunDir(folder.empty() ? format.extension : folder);
  made.video = dir / ("run." + format.extension);
  ASSERT_EQ(Replay({"--clock", kClock, "--keys", kLostGame, "--video", made.video.string(), "--log", (dir / "run.jsonl").string()},
                   dir),
            0)
      << ReadFile(dir / "stderr");
  EXPECT_EQ(ReadFile(dir / "stderr"), "");
  made.log = ReadLog(dir / "run.jsonl");
  ASSERT_FALSE(made.log.empty());
  made.end = std::stoll(made.log.back().at("tick"));
  made.frames = FrameOf(made.end);
}

// The streams: 960 × 720 at 60 frames a second, one frame for each 1/60 s of the run, one sound.
void CheckStreams(const Format& format, const LostGameVideo& made) {
  std::vector<std::map<std::string, std::string>> pictures, sounds;
  double duration = -1;
  for (const auto& section : Probe(made.video)) {
    if (section.at("section") == "stream" && section.at("codec_type") == "video") pictures.push_back(section);
    if (section.at("section") == "stream" && section.at("codec_type") == "audio") sounds.push_back(section);
    if (section.at("section") == "format") duration = std::stod(section.at("duration"));
  }
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(pictures[0].at("codec_name"), format.picture);
  EXPECT_EQ(sounds[0].at("codec_name"), format.sound);
  EXPECT_EQ(pictures[0].at("width"), "960");
  EXPECT_EQ(pictures[0].at("height"), "720");
  EXPECT_EQ(pictures[0].at("r_frame_rate"), "60/1");
  EXPECT_EQ(std::stoll(pictures[0].at("nb_read_packets")), made.frames);
  EXPECT_NEAR(duration, Seconds(made.end), kFrame);
}

const Format kMp4{"mp4", "h264", "aac"};

// Each format's streams; mp4's are checked with the pictures below, so the others only here.
class ReplayVideoStreams : public ::testing::TestWithParam<Format> {};

TEST_P(ReplayVideoStreams, LostGame) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed (CI installs the ffmpeg package)";
  LostGameVideo made;
  ASSERT_NO_FATAL_FAILURE(MakeLostGame(GetParam(), made));
  CheckStreams(GetParam(), made);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReplayVideoStreams, ::testing::Values(Format{"webm", "vp9", "opus"}),
                         [](const ::testing::TestParamInfo<Format>& format) { return format.param.extension; });

// WebM shows a still picture again without encoding it (a frame of one byte naming the reference
// that holds it): every frame still matches the same game's mp4, the worst above 35 dB, where a
// picture shown from the wrong reference falls far below.
TEST(ReplayVideoWebm, StillPicturesShownAgainMatchTheMp4) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed (CI installs the ffmpeg package)";
  LostGameVideo webm;
  LostGameVideo mp4;
  ASSERT_NO_FATAL_FAILURE(MakeLostGame(Format{"webm", "vp9", "opus"}, webm, "still-webm"));
  ASSERT_NO_FATAL_FAILURE(MakeLostGame(kMp4, mp4, "still-mp4"));
  const fs::path stats = webm.video.parent_path() / "psnr.txt";
  ASSERT_EQ(RunCommand("ffmpeg -v error -i " + Quoted(webm.video.string()) + " -i " + Quoted(mp4.video.string()) +
                       " -lavfi " + Quoted("[0:v][1:v]psnr=stats_file=" + stats.string()) + " -f null -"),
            0);
  std::istringstream lines(ReadFile(stats));
  std::int64_t frames = 0;
  double worst = 1e9;
  for (std::string line; std::getline(lines, line); ++frames) {
    const std::size_t at = line.find("psnr_y:");
    ASSERT_NE(at, std::string::npos) << line;
    worst = std::min(worst, line.compare(at + 7, 3, "inf") == 0 ? 1e9 : std::stod(line.substr(at + 7)));
  }
  EXPECT_EQ(frames, mp4.frames);
  EXPECT_GT(worst, 35.0) << "dB, the worst frame";
}

// One whole lost game as mp4: its streams, and frames picked at known moments with the sound
// against them. What is drawn and when does not depend on the format.
TEST(ReplayVideo, LostGame) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed (CI installs the ffmpeg package)";
  LostGameVideo made;
  ASSERT_NO_FATAL_FAILURE(MakeLostGame(kMp4, made));
  ASSERT_NO_FATAL_FAILURE(CheckStreams(kMp4, made));
  const fs::path& video = made.video;
  const std::vector<Event>& log = made.log;
  const std::int64_t frames = made.frames;

  // The moments to look at.
  const std::int64_t ringsPause = FrameOf(TicksOf(log, "pause").front());
  const std::int64_t ringsMiddle = ringsPause / 2;
  const Event& input = *std::find_if(log.begin(), log.end(), [](const Event& e) { return e.at("event") == "input"; });
  const std::int64_t lineStart = FrameOf(std::stoll(input.at("tick")));
  const std::vector<std::int64_t> cursorFrames = {lineStart + 6, lineStart + 24, lineStart + 39, lineStart + 54};
  const std::int64_t firstTone = TicksOf(log, "tone").front();
  const std::int64_t titleExpected = FrameOf(firstTone);
  const std::int64_t meltStart = FrameOf(TicksOf(log, "resume").back());
  const std::vector<std::int64_t> meltFrames = {meltStart + 30, meltStart + 90, meltStart + 150};
  ASSERT_LT(meltFrames.back(), frames);
  std::set<std::int64_t> wanted = {ringsMiddle, ringsPause};
  wanted.insert(cursorFrames.begin(), cursorFrames.end());
  for (std::int64_t n = titleExpected - 3; n <= titleExpected + 3; ++n) wanted.insert(n);
  wanted.insert(meltFrames.begin(), meltFrames.end());
  const std::map<std::int64_t, Picture> picture = Frames(video, wanted);
  ASSERT_EQ(picture.size(), wanted.size());

  // The rings grow: how far they reach to the right of their centre (315, 170), in mode 9 pixels.
  auto ringsReach = [](const Picture& p) {
    const int y = int(170.5 * 720 / 350);
    int x = kWidth - 1;
    while (x > 0 && p.Brightness(x, y) < 80) --x;
    return (double(x) / 1.5) - 315;
  };
  const double reachAtPause = ringsReach(picture.at(ringsPause));
  const double reachInMiddle = ringsReach(picture.at(ringsMiddle));
  EXPECT_NEAR(reachAtPause, 230, 3) << "the 230 rings";
  EXPECT_GT(reachInMiddle, 0.3 * reachAtPause);
  EXPECT_LT(reachInMiddle, 0.9 * reachAtPause) << "half way through, fewer rings";

  // The cursor bar at the line's cell: shown from the start, hidden after 267 ms, shown again.
  const Area bar = CursorArea(std::stoi(input.at("row")), std::stoi(input.at("col")));
  const int barPixels = (bar.x1 - bar.x0) * (bar.y1 - bar.y0);
  const bool shown[] = {true, false, true, false};
  for (std::size_t i = 0; i < cursorFrames.size(); ++i) {
    const Picture& p = picture.at(cursorFrames[i]);
    const int lit = Count(bar, [&](int x, int y) { return p.Brightness(x, y) > 150; });
    EXPECT_EQ(lit, shown[i] ? barPixels : 0) << "frame " << cursorFrames[i] << " of the line read";
  }

  // The title line (row 12 of mode 9, from column 21) appears in its frame, and the tune starts
  // with it.
  const Area title{int(20 * 8 * 1.5), int(11 * 14 * 720.0 / 350) + 2, int(59 * 8 * 1.5), int(12 * 14 * 720.0 / 350) - 2};
  std::int64_t titleFrame = -1;
  const int finalLit = Count(title, [&](int x, int y) { return picture.at(titleExpected + 3).Brightness(x, y) > 100; });
  for (std::int64_t n = titleExpected - 3; n <= titleExpected + 3 && titleFrame < 0; ++n) {
    if (Count(title, [&](int x, int y) { return picture.at(n).Brightness(x, y) > 100; }) > finalLit / 2) titleFrame = n;
  }
  EXPECT_EQ(titleFrame, titleExpected);
  const std::vector<std::int16_t> sound = Sound(video);
  EXPECT_NEAR(double(sound.size()) / 48000, double(frames) * kFrame, kFrame);
  std::size_t onset = std::size_t((titleExpected - 60) * 800);
  while (onset < sound.size() && std::abs(sound[onset]) < 2000) ++onset;
  ASSERT_LT(onset, sound.size()) << "no sound after the title";
  EXPECT_NEAR(double(onset) / 48000, double(titleFrame) * kFrame, kFrame);
  EXPECT_NEAR(double(onset) / 48000, Seconds(firstTone), 0.002) << "the tone where the log has it";
  // Still in step at the credits tune's last note, late in the run: searched from the middle of
  // the rest before it.
  std::int64_t lastTone = 0;
  std::int64_t searchFrom = 0;
  std::int64_t rest = 0;
  for (const Event& event : log) {
    if (event.at("event") == "rest") rest = std::stoll(event.at("tick"));
    if (event.at("event") == "tone") {
      lastTone = std::stoll(event.at("tick"));
      searchFrom = (rest + lastTone) / 2;
    }
  }
  ASSERT_GT(lastTone, firstTone);
  onset = std::size_t(Seconds(searchFrom) * 48000);
  while (onset < sound.size() && std::abs(sound[onset]) < 2000) ++onset;
  EXPECT_NEAR(double(onset) / 48000, Seconds(lastTone), kFrame) << "the last tone";

  // The melt moves the screen from frame to frame.
  for (std::size_t i = 1; i < meltFrames.size(); ++i) {
    const Picture& a = picture.at(meltFrames[i - 1]);
    const Picture& b = picture.at(meltFrames[i]);
    const int moved = Count({0, 0, kWidth, kHeight / 2 + 150},
                            [&](int x, int y) { return std::abs(a.Brightness(x, y) - b.Brightness(x, y)) > 64; });
    EXPECT_GT(moved, 500) << "melt frames " << meltFrames[i - 1] << " and " << meltFrames[i];
  }
}


std::int64_t ModeAt(const std::vector<Event>& log, double seconds) {
  std::int64_t mode = 0;
  for (const Event& event : log)
    if (event.at("event") == "mode" && Seconds(std::stoll(event.at("tick"))) <= seconds) mode = std::stoll(event.at("mode"));
  return mode;
}

// The GIF: every pixel of every frame one of the 16 colours (no blend, no dither), only mode 1's
// four while a mode 1 screen shows, and the cursor bar on and off in the line read.
TEST(ReplayVideoGif, HoldsOnlyTheModesColours) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed (CI installs the ffmpeg package)";
  const fs::path dir = RunDir("gif");
  const fs::path video = dir / "run.gif";
  ASSERT_EQ(Replay({"--clock", kClock, "--keys", kLostGame, "--video", video.string(), "--log", (dir / "run.jsonl").string()}, dir),
            0)
      << ReadFile(dir / "stderr");
  const std::vector<Event> log = ReadLog(dir / "run.jsonl");
  const double length = Seconds(std::stoll(log.back().at("tick")));
  double duration = -1;
  for (const auto& section : Probe(video))
    if (section.at("section") == "format") duration = std::stod(section.at("duration"));
  EXPECT_NEAR(duration, length, kFrame);

  std::vector<double> starts;
  std::istringstream pts(Output("ffprobe -v error -show_entries packet=pts -of csv=p=0 " + Quoted(video.string())));
  for (std::string line; std::getline(pts, line);) starts.push_back(std::stod(line) / 100);
  ASSERT_GT(starts.size(), 50u);
  starts.push_back(duration);

  std::vector<bool> standard(1 << 24, false);
  for (std::uint32_t c : {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF,
                          0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF})
    standard[c] = true;
  const std::set<std::uint32_t> mode1 = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  const Event& input = *std::find_if(log.begin(), log.end(), [](const Event& e) { return e.at("event") == "input"; });
  const double lineStart = Seconds(std::stoll(input.at("tick")));
  const double lineEnd = Seconds(TicksOf(log, "line").front());
  const Area bar = CursorArea(std::stoi(input.at("row")), std::stoi(input.at("col")));

  std::size_t frames = 0;
  int foreign = 0;
  int mode1Frames = 0;
  int barShown = 0;
  int barHidden = 0;
  Picture p;
  p.rgb.resize(std::size_t(kWidth) * kHeight * 3);
  const int status = RunCommand("ffmpeg -v error -i " + Quoted(video.string()) + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -",
                         [&](FILE* pipe) {
                           while (std::fread(p.rgb.data(), 1, p.rgb.size(), pipe) == p.rgb.size() && frames + 1 < starts.size()) {
                             const double from = starts[frames];
                             const double to = starts[frames + 1];
                             ++frames;
                             std::set<std::uint32_t> colours;
                             std::uint32_t last = 0xFFFFFFFFu;  // runs of one colour are the rule
                             for (int y = 0; y < kHeight; ++y)
                               for (int x = 0; x < kWidth; ++x) {
                                 const std::uint32_t c = p.At(x, y);
                                 if (c != last) colours.insert(c);
                                 last = c;
                               }
                             for (std::uint32_t c : colours) foreign += !standard[c];
                             // A frame shows the screen as it stands up to its end (it may start up to 0.02 s
                             // early, in place of a picture that would have shown for less).
                             if (to - from >= 0.02 && ModeAt(log, to - 0.01) == 1) {
                               ++mode1Frames;
                               for (std::uint32_t c : colours) EXPECT_TRUE(mode1.contains(c)) << std::hex << c << " at " << from << " s";
                             }
                             if (to > lineStart && from < lineEnd) {
                               const std::uint32_t first = p.At(bar.x0, bar.y0);
                               const int same = Count(bar, [&](int x, int y) { return p.At(x, y) == first; });
                               if (same == (bar.x1 - bar.x0) * (bar.y1 - bar.y0)) (first == 0 ? barHidden : barShown) += 1;
                             }
                           }
                         });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(frames + 1, starts.size()) << "every frame decoded";
  EXPECT_EQ(foreign, 0) << "colours outside the 16";
  EXPECT_GE(mode1Frames, 3) << "the three banners";
  EXPECT_GE(barShown, 2);
  EXPECT_GE(barHidden, 1);
}

// The pause of 99999 seconds after a win: the video stops ten seconds into it, or at the key that
// ends it sooner, and the game still runs its pause out on the virtual clock.
TEST(ReplayVideoWin, EndlessPauseEndsTheVideoTenSecondsIn) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed (CI installs the ffmpeg package)";
  const fs::path dir = RunDir("win");
  ASSERT_EQ(Replay({"--clock", kClock, "--keys", "{input}0{enter}{input}0{enter}", "--log", (dir / "lost.jsonl").string()}, dir), 0);
  std::string secret;
  for (const Event& event : ReadLog(dir / "lost.jsonl"))
    if (secret.empty() && event.at("event") == "text" && event.at("row") == "12" && event.at("col") == "37")
      secret = std::to_string(std::stoi(event.at("text")));
  ASSERT_FALSE(secret.empty()) << "no secret number on the lose screen";

  for (const bool key : {false, true}) {
    const std::string keys = "{input}" + secret + "{enter}" + (key ? "{pause}{pause}{pause}{wait 2}x" : "");
    const fs::path video = dir / "win.mp4";
    ASSERT_EQ(Replay({"--clock", kClock, "--keys", keys, "--video", video.string(), "--video-size", "64x48", "--log",
                      (dir / "win.jsonl").string()},
                     dir),
              0)
        << ReadFile(dir / "stderr");
    const std::vector<Event> log = ReadLog(dir / "win.jsonl");
    const std::int64_t endless = TicksOf(log, "pause").back();
    ASSERT_EQ(log[std::size_t(std::find_if(log.begin(), log.end(), [&](const Event& e) {
                                return e.at("event") == "pause" && std::stoll(e.at("tick")) == endless;
                              }) - log.begin())]
                  .at("seconds"),
              "99999");
    EXPECT_EQ(log.back().at("event"), "exit");
    EXPECT_EQ(log.back().at("status"), "0");
    const std::int64_t end = std::stoll(log.back().at("tick"));
    const std::int64_t frames = key ? FrameOf(end) : FrameOf(endless) + 600;
    if (!key) {
      EXPECT_GT(Seconds(end), 99999) << "the game waited its pause out";
    }
    std::int64_t packets = -1;
    double duration = -1;
    for (const auto& section : Probe(video)) {
      if (section.at("section") == "stream" && section.at("codec_type") == "video") {
        packets = std::stoll(section.at("nb_read_packets"));
        EXPECT_EQ(section.at("width"), "64");
      }
      if (section.at("section") == "format") duration = std::stod(section.at("duration"));
    }
    EXPECT_EQ(packets, frames) << (key ? "a key 2 s in" : "no key");
    EXPECT_NEAR(duration, double(frames) * kFrame, kFrame);
  }
}

// A video ends at --max-video-seconds (an hour by default), while the run goes on to its end: a
// script that waits a day must not encode for hours.
TEST(ReplayVideoLimit, TheVideoEndsAtItsLimitAndTheRunGoesOn) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe or ffmpeg is not installed (CI installs the ffmpeg package)";
  const fs::path dir = RunDir("limit");
  struct Case {
    std::vector<std::string> more;
    double seconds;
  };
  for (const Case& c : {Case{{"--max-video-seconds", "5"}, 5.0}, Case{{}, 3600.0}}) {
    const fs::path video = dir / "run.gif";
    std::vector<std::string> args = {"--keys", "{input}{wait 5000}5{enter}{input}6{enter}", "--video", video.string(),
                                     "--video-size", "16x16", "--log", (dir / "run.jsonl").string()};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ASSERT_EQ(Replay(args, dir), 0) << ReadFile(dir / "stderr");
    const std::vector<Event> log = ReadLog(dir / "run.jsonl");
    EXPECT_EQ(TicksOf(log, "line").size(), 2u) << "the run went on to its end";
    double duration = -1;
    for (const auto& section : Probe(video))
      if (section.at("section") == "format") duration = std::stod(section.at("duration"));
    EXPECT_NEAR(duration, c.seconds, kFrame) << (c.more.empty() ? "by default" : c.more[1]);
  }
}

// The video is made by a program of its own, WebM's apart from the others'; without it the run
// still gives every other output.
TEST(ReplayVideoProgram, MissingIsAnOutputFailureAndTheRunGoesOn) {
  const fs::path dir = RunDir("missing-program");
  const fs::path alone = dir / "guess-game-replay";
  fs::copy_file(GUESS_REPLAY_BIN, alone);
  fs::permissions(alone, fs::perms::owner_all);
  for (const auto& [file, program] : {std::pair{"run.gif", "guess-game-replay-video"}, std::pair{"run.webm", "guess-game-replay-webm"}}) {
    SCOPED_TRACE(file);
    const std::string command = Quoted(alone.string()) + " --keys '{input}5{enter}{input}6{enter}' --video " +
                                Quoted((dir / file).string()) + " --log " + Quoted((dir / "log.jsonl").string()) +
                                " 2>" + Quoted((dir / "stderr").string());
    EXPECT_EQ(RunCommand(command), 4);
    const std::string said = ReadFile(dir / "stderr");
    EXPECT_NE(said.find(std::string("guess-game-replay: cannot make the video: ") + program + " is not installed (looked for " +
                        (dir / program).string()),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(dir / file));
    const std::string log = ReadFile(dir / "log.jsonl");
    EXPECT_NE(log.find("\"event\":\"exit\",\"status\":0}"), std::string::npos) << log.substr(0, 200);
  }
}

}  // namespace
