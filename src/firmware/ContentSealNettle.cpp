#include <nettle/umac.h>
#include <sys/random.h>

#include <cerrno>

#include "firmware/ContentSeal.h"

namespace kestrova {

struct ContentSeal::State {
    umac64_ctx context;
};

bool ContentSeal::keyFresh(Key& key) {
    static_assert(kKeyBytes == UMAC_KEY_SIZE);
    std::size_t got = 0;
    // getrandom never returns less than 256 bytes once the pool is ready; the loop is for
    // the interrupted call only, and a bounded number of them.
    for (int attempt = 0; attempt < 8 && got < key.size(); ++attempt) {
        const ssize_t n = getrandom(key.data() + got, key.size() - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return got == key.size();
}

ContentSeal::ContentSeal(const Key& key) : state_(std::make_unique<State>()) {
    umac64_set_key(&state_->context, key.data());
    // The key is used for one file's reads only: a fixed nonce is enough.
    static const unsigned char kNonce[8] = {};
    umac64_set_nonce(&state_->context, sizeof kNonce, kNonce);
}

ContentSeal::~ContentSeal() = default;

void ContentSeal::update(const unsigned char* bytes, std::size_t size) {
    umac64_update(&state_->context, size, bytes);
}

ContentSeal::Tag ContentSeal::finish() {
    Tag tag{};
    static_assert(sizeof(Tag) == UMAC64_DIGEST_SIZE);
    umac64_digest(&state_->context, tag.size(), tag.data());
    return tag;
}

}  // namespace kestrova
