#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace kestrova {

// SHA-256 over bytes given in pieces: nettle on Linux, the system's CNG (BCrypt) on Windows.
class Sha256 {
  public:
    static constexpr std::size_t kDigestBytes = 32;
    using Digest = std::array<unsigned char, kDigestBytes>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False when the system could not hash (then finish() fails too).
    bool update(const unsigned char* bytes, std::size_t size);
    bool finish(Digest& digest);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrova
