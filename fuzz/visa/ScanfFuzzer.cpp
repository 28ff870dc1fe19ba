// viScanf's scanner over a hostile device. The first byte picks one of a set of formats
// whose every conversion has a bounded destination (as a careful caller writes them); the
// rest is what the device sends, as messages that end after each line feed, as a raw socket
// reports them. No input may write past a destination or read past the data.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formatted/Scanner.h"

namespace {

using namespace vantrelvisa;
using namespace vantrelvisa::formatted;

// Messages that end after every line feed; a block whose length is known reads on.
class LineMessages : public InputSource {
  public:
    explicit LineMessages(std::string_view data) : data_(data) {}
    int peek(bool throughEnd) override {
        if (position_ >= data_.size()) return -1;
        if (ended_ && !throughEnd) return -1;
        ended_ = false;
        return static_cast<unsigned char>(data_[position_]);
    }
    size_t take(uint8_t* into, size_t max, bool throughEnd) override {
        if (max == 0 || peek(throughEnd) < 0) return 0;
        size_t n = 0;
        while (n < max && position_ < data_.size()) {
            const char c = data_[position_++];
            into[n++] = static_cast<uint8_t>(c);
            if (c == '\n') {
                ended_ = true;
                break;
            }
        }
        return n;
    }
    ViStatus failure() const override { return VI_SUCCESS; }

  private:
    std::string_view data_;
    size_t position_ = 0;
    bool ended_ = false;
};

struct Targets {
    char text[32];
    char more[32];
    uint8_t bytes[64];
    uint16_t words[16];
    double reals[8];
    int ints[16];
    long long big;
    short small;
    unsigned hex;
    char c[4];
};

ViStatus scan(InputSource& source, const char* format, ...) {
    va_list list;
    va_start(list, format);
    FormatArgs args(list);
    va_end(list);
    return scanInput(format, args, source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    LineMessages source(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    Targets t;
    int room = 0;
    int room2 = 0;
    switch (data[0] % 10) {
        case 0:
            room = sizeof t.bytes;
            scan(source, "%#b%#t", &room, t.bytes, &(room2 = sizeof t.text), t.text);
            break;
        case 1:
            room = 16;
            scan(source, "%!ol#hb %,#d", &room, t.words, &(room2 = 16), t.ints);
            break;
        case 2:
            room = 8;
            scan(source, "%#Zb%,8lf", &room, t.reals, t.reals);
            break;
        case 3:
            room = sizeof t.text;
            scan(source, "%#T%31[^,],%lld", &room, t.text, t.more, &t.big);
            break;
        case 4:
            scan(source, "%31s %hd %x %3c %*d %lf", t.text, &t.small, &t.hex, t.c, t.reals);
            break;
        case 5:
            room = 64;
            scan(source, "%#y%!ol4hy", &room, t.bytes, t.words);
            break;
        case 6:
            room = 3;
            scan(source, "%*#b%#b%*t", &(room2 = 1000), &room, t.bytes);
            break;
        case 7:
            room = sizeof t.text;
            scan(source, "%#s,%d %i %o %u %n", &room, t.text, t.ints, t.ints + 1, &t.hex, &t.hex,
                 t.ints + 2);
            break;
        case 8:
            room = 16;
            scan(source, "%,#hd;%,#ld", &room, reinterpret_cast<short*>(t.words), &(room2 = 2),
                 reinterpret_cast<long*>(t.reals));
            break;
        default:
            scan(source, "%31t", t.text);
            break;
    }
    return 0;
}
