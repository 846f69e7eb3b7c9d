/*
 * Fills 16 bytes from getrandom and encodes them as text.
 */
#include "src/bridge_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "src/z85.hpp"

namespace orvalis {

Result<std::string> generate_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // Asks only for what is still lacking: after 10 bytes, for 6 more at offset 10.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      // A signal came before any byte did; filled is unchanged, so the same request is repeated.
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  auto key = z85_encode(bytes);
  return *key;  // 16 is a multiple of 4, so the encoding always exists
}

}  // namespace orvalis
