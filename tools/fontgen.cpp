// Build-time tool: reads two gzip-compressed PSF console fonts (8 x 8 and 8 x 14) and writes a C++
// source holding one glyph per Latin-1 code point, looked up through each font's Unicode table.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadGzip(const char* path) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) throw std::runtime_error(std::string("cannot open ") + path);
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[4096];
  int got = 0;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + got);
  gzclose(file);
  if (got < 0) throw std::runtime_error(std::string("cannot read ") + path);
  return data;
}

struct Font {
  int height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::map<std::uint32_t, int> glyphOf;  // code point -> glyph index
};

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d.at(at) | (d.at(at + 1) << 8) | (d.at(at + 2) << 16) | (std::uint32_t(d.at(at + 3)) << 24);
}

// Decodes one UTF-8 sequence of a PSF2 table; returns the code point and advances `at`.
std::uint32_t NextUtf8(const std::vector<std::uint8_t>& d, std::size_t& at) {
  std::uint8_t b = d.at(at++);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  std::uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  while (extra-- > 0) cp = (cp << 6) | (d.at(at++) & 0x3F);
  return cp;
}

Font Parse(const std::vector<std::uint8_t>& d) {
  Font font;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    int mode = d[2];
    font.height = d[3];
    int count = (mode & 1) ? 512 : 256;
    std::size_t at = 4;
    for (int g = 0; g < count; ++g, at += font.height)
      font.glyphs.emplace_back(d.begin() + at, d.begin() + at + font.height);
    if (mode & 2) {
      int glyph = 0;
      bool inSequence = false;
      while (at + 1 < d.size() && glyph < count) {
        std::uint32_t u = d[at] | (d[at + 1] << 8);
        at += 2;
        if (u == 0xFFFF) { ++glyph; inSequence = false; continue; }
        if (u == 0xFFFE) { inSequence = true; continue; }
        if (!inSequence) font.glyphOf.emplace(u, glyph);
      }
    }
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {  // PSF2
    std::uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
    std::uint32_t bytesPerGlyph = Le32(d, 20);
    font.height = int(Le32(d, 24));
    if (Le32(d, 28) != 8) throw std::runtime_error("only 8-pixel-wide fonts are supported");
    std::size_t at = headerSize;
    for (std::uint32_t g = 0; g < count; ++g, at += bytesPerGlyph)
      font.glyphs.emplace_back(d.begin() + at, d.begin() + at + font.height);
    if (flags & 1) {
      int glyph = 0;
      bool inSequence = false;
      while (at < d.size() && glyph < int(count)) {
        if (d[at] == 0xFF) { ++at; ++glyph; inSequence = false; continue; }
        if (d[at] == 0xFE) { ++at; inSequence = true; continue; }
        std::uint32_t cp = NextUtf8(d, at);
        if (!inSequence) font.glyphOf.emplace(cp, glyph);
      }
    }
  } else {
    throw std::runtime_error("not a PSF font");
  }
  return font;
}

void Emit(std::ofstream& out, const char* name, const Font& font) {
  int fallback = font.glyphOf.count('?') ? font.glyphOf.at('?') : '?';
  out << "const std::array<std::uint8_t, 256 * " << font.height << "> " << name << " = {\n";
  for (std::uint32_t cp = 0; cp < 256; ++cp) {
    int glyph = -1;
    if (auto it = font.glyphOf.find(cp); it != font.glyphOf.end()) glyph = it->second;
    else if (font.glyphOf.empty()) glyph = int(cp);
    else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) glyph = -2;  // control codes show as blank cells
    else glyph = fallback;
    out << "  ";
    for (int row = 0; row < font.height; ++row)
      out << (glyph == -2 ? 0 : int(font.glyphs.at(std::size_t(glyph)).at(std::size_t(row)))) << ",";
    out << "  // U+" << std::hex << cp << std::dec << "\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fontgen FONT8.psf.gz FONT14.psf.gz OUT.cpp\n");
    return 2;
  }
  try {
    Font small = Parse(ReadGzip(argv[1]));
    Font tall = Parse(ReadGzip(argv[2]));
    if (small.height != 8 || tall.height != 14) throw std::runtime_error("expected 8- and 14-line fonts");
    std::ofstream out(argv[3]);
    out << "// Generated at build time from the console fonts; do not edit.\n"
           "#include \"services/font.h\"\n\nnamespace guess {\n\n";
    Emit(out, "kFont8x8", small);
    out << "\n";
    Emit(out, "kFont8x14", tall);
    out << "\n}  // namespace guess\n";
    if (!out) throw std::runtime_error("cannot write output");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fontgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
