// The print run's memory block, from the C library's heap.
#include <cstdlib>

#include "platform/memory.h"

namespace vellip {

void MemoryBlockDeleter::operator()(char* block) const {
  std::free(block);
}

MemoryBlock allocateBlock(std::size_t size) {
  return MemoryBlock(static_cast<char*>(std::malloc(size)));
}

}  // namespace vellip
