// Gives back to the kernel the pages an encoder zero-filled and never wrote. VP9's encoder sizes
// its token store for a token on every pixel of every plane and fills it with zeros, and fills
// frames it never uses here: at 960 × 720 that is about 50 MB resident for nothing for the rest of
// the run (the moment it fills them stays the peak). A dropped page of private anonymous memory
// reads as zeros again, so nothing the encoder sees changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace guess::video {

struct AddressRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;  // one past the last byte; both on page boundaries
  bool operator==(const AddressRange&) const = default;
};

// The process's private anonymous writable mappings (the heap among them, not the stacks), in
// address order, from /proc/self/maps; empty where it cannot be read.
std::vector<AddressRange> PrivateAnonymousMappings();

// What `after` maps that `before` did not: the memory mapped in between.
std::vector<AddressRange> MappedSince(std::span<const AddressRange> before, std::span<const AddressRange> after);

// Drops every page of `ranges` whose bytes are all zero; gives the bytes dropped. Only for memory
// that no other thread writes meanwhile: a write between the look and the drop would be lost.
std::size_t DropZeroPages(std::span<const AddressRange> ranges);

// Notes the mappings when made and, on Drop(), gives back the zero pages of those mapped since.
class FreshZeroPages {
 public:
  FreshZeroPages() : before_(PrivateAnonymousMappings()) {}
  std::size_t Drop() const { return DropZeroPages(MappedSince(before_, PrivateAnonymousMappings())); }

 private:
  std::vector<AddressRange> before_;
};

}  // namespace guess::video
