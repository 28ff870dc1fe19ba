#include "firmware/ContentSeal.h"

namespace kestrova {

// The system library offers no fast keyed digest here: the caller compares SHA-256 digests.
struct ContentSeal::State {};

bool ContentSeal::keyFresh(Key&) {
    return false;
}

ContentSeal::ContentSeal(const Key&) : state_(std::make_unique<State>()) {}
ContentSeal::~ContentSeal() = default;
void ContentSeal::update(const unsigned char*, std::size_t) {}
ContentSeal::Tag ContentSeal::finish() {
    return Tag{};
}

}  // namespace kestrova
