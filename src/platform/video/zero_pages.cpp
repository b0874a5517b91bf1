/*
 * Finds memory mapped between two moments and returns its all-zero resident pages to the kernel. A
 * list of mappings is parsed from /proc/self/maps at each moment, MappedSince subtracts the
 * earlier from the later, and DropZeroPages scans what is left. The subtraction walks both lists
 * once, so it relies on their address order.
 */
#include "platform/video/zero_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace guess::video {
namespace {

std::size_t PageSize() {
  static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
  return size;
}

// The pages read hold other code's objects and the gaps between them, which the address checker
// would take for overruns: it is kept out of this look, which only reads.
using Word [[gnu::may_alias]] = std::uint64_t;
// ORs eight words before each test, so `size` must be a multiple of 64 bytes.
[[gnu::no_sanitize_address]] bool AllZero(std::uintptr_t page, std::size_t size) {
  const auto* words = reinterpret_cast<const Word*>(page);
  for (std::size_t i = 0; i < size / sizeof(Word); i += 8) {
    Word any = 0;
    for (std::size_t j = 0; j < 8; ++j) any |= words[i + j];
    if (any != 0) return false;
  }
  return true;
}

}  // namespace

std::vector<AddressRange> PrivateAnonymousMappings() {
  std::vector<AddressRange> ranges;
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return ranges;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long begin = 0;
    unsigned long end = 0;
    char perms[5] = {};
    unsigned long offset = 0;
    unsigned int major = 0;
    unsigned int minor = 0;
    unsigned long inode = 0;
    int used = 0;
    // %n does not count towards the result, so 7 means every field was read; `used` is then where
    // the name starts.
    if (std::sscanf(line, "%lx-%lx %4s %lx %x:%x %lu%n", &begin, &end, perms, &offset, &major, &minor, &inode, &used) < 7)
      continue;
    std::string_view name(line + used);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.remove_suffix(1);
    // File-backed pages must stay out: once dropped, they would read as the file's contents again,
    // not as zeros.
    if (std::string_view(perms) != "rw-p" || inode != 0 || !(name.empty() || name == "[heap]")) continue;
    // Touching mappings become one range, so 1000-3000 and 3000-5000 give 1000-5000.
    if (!ranges.empty() && ranges.back().end == begin)
      ranges.back().end = end;
    else
      ranges.push_back({begin, end});
  }
  std::fclose(maps);
  return ranges;
}

// With 2000-3000 before and 1000-5000 after, the result is 1000-2000 and 3000-5000.
std::vector<AddressRange> MappedSince(std::span<const AddressRange> before, std::span<const AddressRange> after) {
  std::vector<AddressRange> fresh;
  auto old = before.begin();
  for (AddressRange range : after) {
    while (old != before.end() && old->end <= range.begin) ++old;
    // Looks ahead with a copy, as an old range may reach into the next new one too.
    for (auto o = old; o != before.end() && o->begin < range.end; ++o) {
      if (o->begin > range.begin) fresh.push_back({range.begin, o->begin});
      range.begin = std::max(range.begin, o->end);
    }
    if (range.begin < range.end) fresh.push_back(range);
  }
  return fresh;
}

std::size_t DropZeroPages(std::span<const AddressRange> ranges) {
  const std::size_t page = PageSize();
  std::size_t dropped = 0;
  std::vector<unsigned char> resident;
  for (const AddressRange& range : ranges) {
    const std::size_t pages = (range.end - range.begin) / page;
    resident.assign(pages, 0);
    // A page never touched is no memory at all, and reading it would only map the zero page.
    if (::mincore(reinterpret_cast<void*>(range.begin), range.end - range.begin, resident.data()) != 0) continue;
    std::size_t run = 0;  // zero pages just before page i
    // Gives a whole run back in one call: with pages 3 to 5 zero and page 6 not, dropRun(6) starts
    // at page 3 and drops three.
    auto dropRun = [&](std::size_t i) {
      if (run == 0) return;
      if (::madvise(reinterpret_cast<void*>(range.begin + (i - run) * page), run * page, MADV_DONTNEED) == 0)
        dropped += run * page;
      run = 0;
    };
    for (std::size_t i = 0; i < pages; ++i) {
      if ((resident[i] & 1) && AllZero(range.begin + i * page, page))
        ++run;
      else
        dropRun(i);
    }
    // A run that reaches the end of the range has no later page to close it.
    dropRun(pages);
  }
  return dropped;
}

}  // namespace guess::video
