// Pages given back only where they hold nothing, and only in memory mapped since the look before.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/video/zero_pages.h"

namespace guess::video {
namespace {

const std::size_t kPage = std::size_t(::sysconf(_SC_PAGESIZE));

// A private anonymous mapping of `pages` pages, unmapped at the end.
struct Mapping {
  explicit Mapping(std::size_t pages) : size(pages * kPage) {
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bytes = at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(at);
  }
  ~Mapping() {
    if (bytes) ::munmap(bytes, size);
  }
  std::uint8_t* page(std::size_t i) const { return bytes + i * kPage; }
  AddressRange range() const { return {std::uintptr_t(bytes), std::uintptr_t(bytes) + size}; }
  std::vector<bool> resident() const {
    std::vector<unsigned char> in(size / kPage);
    EXPECT_EQ(::mincore(bytes, size, in.data()), 0);
    std::vector<bool> out;
    for (const unsigned char c : in) out.push_back((c & 1) != 0);
    return out;
  }
  std::size_t size;
  std::uint8_t* bytes;
};

TEST(ZeroPages, OnlyPagesOfZerosWrittenAreDroppedAndEveryByteReadsTheSame) {
  Mapping m(8);
  ASSERT_NE(m.bytes, nullptr);
  std::memset(m.page(0), 0, 4 * kPage);  // pages 0-3 resident, zero
  m.page(1)[0] = 7;                      // first byte of a page
  m.page(3)[kPage - 1] = 9;              // last byte of a page
  std::memset(m.page(5), 0, kPage);      // a lone zero page between untouched ones
  std::vector<std::uint8_t> expected(m.size, 0);  // not read from the mapping: that would touch pages 4, 6, 7
  expected[1 * kPage] = 7;
  expected[4 * kPage - 1] = 9;

  const AddressRange range = m.range();
  EXPECT_EQ(DropZeroPages({&range, 1}), 3 * kPage);  // pages 0, 2 and 5
  EXPECT_EQ(m.resident(), (std::vector<bool>{false, true, false, true, false, false, false, false}));
  EXPECT_EQ(std::vector<std::uint8_t>(m.bytes, m.bytes + m.size), expected);
  // Written again, a dropped page holds what is written.
  m.page(2)[5] = 1;
  EXPECT_EQ(m.page(2)[5], 1);
}

TEST(ZeroPages, OnlyMemoryMappedSinceTheLookIsDropped) {
  Mapping old(4);
  ASSERT_NE(old.bytes, nullptr);
  std::memset(old.bytes, 0, old.size);
  const FreshZeroPages fresh;
  Mapping made(4);
  ASSERT_NE(made.bytes, nullptr);
  std::memset(made.bytes, 0, made.size);
  made.page(3)[1] = 2;

  EXPECT_GE(fresh.Drop(), 3 * kPage);
  EXPECT_EQ(old.resident(), std::vector<bool>(4, true));
  EXPECT_EQ(made.resident(), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(made.page(3)[1], 2);
}

TEST(ZeroPages, MappedSinceIsWhatAfterHoldsAndBeforeDidNot) {
  using R = std::vector<AddressRange>;
  const struct {
    R before, after, fresh;
  } cases[] = {
      {{}, {{10, 20}}, {{10, 20}}},
      {{{10, 20}}, {{10, 20}}, {}},
      {{{10, 20}}, {}, {}},                                           // unmapped meanwhile
      {{{10, 20}}, {{5, 30}}, {{5, 10}, {20, 30}}},                   // grown both ways
      {{{10, 20}, {40, 50}}, {{10, 50}}, {{20, 40}}},                 // the gap filled
      {{{10, 20}, {40, 50}}, {{0, 5}, {15, 45}, {60, 70}}, {{0, 5}, {20, 40}, {60, 70}}},
      {{{0, 100}}, {{20, 30}, {40, 50}}, {}},                         // shrunk
  };
  for (const auto& c : cases) EXPECT_EQ(MappedSince(c.before, c.after), c.fresh) << c.after.size();
}

TEST(ZeroPages, TheMappingsHoldAFreshMappingButNotTheCode) {
  Mapping m(2);
  ASSERT_NE(m.bytes, nullptr);
  const std::vector<AddressRange> all = PrivateAnonymousMappings();
  auto holds = [&](std::uintptr_t at) {
    for (const AddressRange& r : all)
      if (r.begin <= at && at < r.end) return true;
    return false;
  };
  EXPECT_TRUE(holds(std::uintptr_t(m.bytes)));
  EXPECT_FALSE(holds(std::uintptr_t(&DropZeroPages)));  // the program's code
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].end, all[i].begin);  // merged, in order
}

}  // namespace
}  // namespace guess::video
