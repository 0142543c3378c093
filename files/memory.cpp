#include "files/memory.h"

#include <malloc.h>

namespace hopolo::memory {

void KeepFreedMemory()
{
    // Blocks up to this size come from the program's own heap and are reused; larger ones
    // (lists far beyond any real one) are still mapped on their own.
    constexpr int Largest = 512 * 1024 * 1024;
    // A failure leaves the library's defaults, which are only slower.
    mallopt(M_MMAP_THRESHOLD, Largest);
    mallopt(M_TRIM_THRESHOLD, Largest);
}

} // namespace hopolo::memory
