/*
 * Implements Sha256 with Windows CNG. The constructor opens the SHA-256 provider and a hash
 * object, and ok records whether every step so far succeeded, so one failure makes each later call
 * fail. State's destructor releases whichever handles were opened.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "firmware/Sha256.h"

namespace kestrova {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;

    ~State() {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.ok = BCRYPT_SUCCESS(
               BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
           BCRYPT_SUCCESS(BCryptCreateHash(s.algorithm, &s.hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() = default;

bool Sha256::update(const unsigned char* bytes, std::size_t size) {
    State& s = *state_;
    // Once a call has failed, ok stays false and later updates do nothing.
    while (s.ok && size > 0) {
        // BCryptHashData takes a ULONG length, so data goes in pieces of at most 1 GiB.
        const ULONG piece = size > (1u << 30) ? (1u << 30) : static_cast<ULONG>(size);
        s.ok = BCRYPT_SUCCESS(BCryptHashData(s.hash, const_cast<PUCHAR>(bytes), piece, 0));
        bytes += piece;
        size -= piece;
    }
    return s.ok;
}

bool Sha256::finish(Digest& digest) {
    State& s = *state_;
    // BCryptFinishHash is only called when every earlier step succeeded.
    s.ok = s.ok && BCRYPT_SUCCESS(BCryptFinishHash(s.hash, digest.data(),
                                                   static_cast<ULONG>(digest.size()), 0));
    return s.ok;
}

}  // namespace kestrova
