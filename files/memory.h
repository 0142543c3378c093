#pragma once

namespace hopolo::memory {

// Memory the program frees stays with it for its next use instead of going back to the
// system. Every read of the list lands in one buffer of the names file's size; without this,
// a buffer above the C library's own limit (32 MB, about 850,000 names) is mapped afresh for
// each read, and the system clears and maps its pages one by one, which costs more than
// reading the file. Call once, first thing in main.
void KeepFreedMemory();

} // namespace hopolo::memory
