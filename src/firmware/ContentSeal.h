#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace kestrova {

// A keyed digest that shows two reads of a file gave the same bytes, several times cheaper
// than SHA-256. Its key is random, made once for the reads it compares and never shown to
// anyone, so that nobody who writes the file can make other bytes give the same seal (a
// message authentication code, UMAC-64). Where the system offers no such code, keyFresh()
// fails and the caller compares SHA-256 digests instead.
class ContentSeal {
  public:
    static constexpr std::size_t kKeyBytes = 16;
    using Key = std::array<unsigned char, kKeyBytes>;
    using Tag = std::array<unsigned char, 8>;

    // A new random key; false when none can be made here.
    static bool keyFresh(Key& key);

    explicit ContentSeal(const Key& key);
    ~ContentSeal();
    ContentSeal(const ContentSeal&) = delete;
    ContentSeal& operator=(const ContentSeal&) = delete;

    void update(const unsigned char* bytes, std::size_t size);
    Tag finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrova
