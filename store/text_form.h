#pragma once

namespace hopolo {

// How a list file's text is encoded: the list's own code page, or UTF-8 (a file made on Linux).
// Each file is read in its own; the windows decode its bytes by it.
enum class TextForm { Cp1252, Utf8 };

} // namespace hopolo
