/*
 * Implements Sha256 over a nettle sha256 context; neither call can report failure, so update and
 * finish always return true.
 */
#include <nettle/sha2.h>

#include "firmware/Sha256.h"

namespace kestrova {

struct Sha256::State {
    sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    sha256_init(&state_->context);
}

Sha256::~Sha256() = default;

bool Sha256::update(const unsigned char* bytes, std::size_t size) {
    sha256_update(&state_->context, size, bytes);
    return true;
}

bool Sha256::finish(Digest& digest) {
    static_assert(kDigestBytes == SHA256_DIGEST_SIZE);
    sha256_digest(&state_->context, digest.size(), digest.data());
    return true;
}

}  // namespace kestrova
