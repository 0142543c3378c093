#pragma once

// SHA-256 (FIPS 180-4) and its HMAC (RFC 2104), for what must not be read back from a hash.

#include <array>
#include <cstdint>
#include <string_view>

namespace hopolo::files {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

Sha256Digest HmacSha256(std::string_view key, std::string_view message);

} // namespace hopolo::files
