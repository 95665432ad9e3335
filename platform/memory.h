// The print run's memory block.
#pragma once

#include <cstddef>
#include <memory>

namespace vellip {

// One block of memory for a print run: the block in full, or nothing when it cannot be had.
struct MemoryBlockDeleter {
  void operator()(char* block) const;
};
using MemoryBlock = std::unique_ptr<char[], MemoryBlockDeleter>;
MemoryBlock allocateBlock(std::size_t size);

}  // namespace vellip
