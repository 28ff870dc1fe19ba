/*
 * Keeps one open descriptor of a firmware file and does every read of it through one TextReader:
 * readHeader, the checking pass and a transfer each attach that reader to the same FILE and read
 * from the start. checkImage hashes the whole file while it feeds the image part to ImageCheck. It
 * then keeps the digest, the counts, a content seal when a fresh key was had, and the file stamp
 * taken before reading. beginTransfer later reads the file again into a seal or a SHA-256, and
 * sentAsChecked compares the result with the pass's. adoptCheck and unchangedSinceCheck use the
 * stamp to take or keep a check without a new pass.
 */
#include "firmware/FirmwareImage.h"

#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#endif

#include <algorithm>
#include <cstring>

#include "firmware/FirmwareHeaderReader.h"

namespace kestrova {
namespace {

// Characters the checking pass asks for per read: 1 << 16 = 65536.
constexpr std::size_t kChunkChars = 1 << 16;

}  // namespace

// Each byte becomes two digits, high half first: 0xA7 gives 'a' (0xA7 >> 4 = 10), then '7' (0xA7 &
// 0x0f = 7).
std::string sha256Hex(const Sha256::Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (unsigned char byte : digest) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0f]);
    }
    return text;
}

FirmwareImage::~FirmwareImage() {
    close();
}

// Any previous file and all of its check state are dropped first, so a failed open leaves the
// object closed. A directory is refused by its fstat mode, not by fopen.
bool FirmwareImage::open(const std::string& path) {
    close();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return false;
    }
    // The reader keeps a buffer of its own.
    std::setvbuf(file, nullptr, _IONBF, 0);
    file_ = file;
    path_ = path;
    return true;
}

// Resets every result of the pass and of a transfer, so a later open starts with no check, no
// digest and sealed_ false.
void FirmwareImage::close() {
    reader_.close();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_.clear();
    sending_.reset();
    sendingSeal_.reset();
    sealed_ = false;
    checked_ = false;
    report_ = ImageReport{};
    imageChars_ = longestLine_ = 0;
    sha256_.clear();
    sentSha256_.clear();
    changedWhileSending_ = false;
    checkedStamp_ = FileStamp{};
}

// Reads the descriptor, not the path, so a file renamed or replaced at its path keeps the stamp of
// the one held open. modifiedNs is in nanoseconds on every branch: 5 s and 250 ns gives
// 5000000250.
bool FirmwareImage::stamp(FileStamp& out) const {
    struct stat status;
    if (!file_ || fstat(fileno(file_), &status) != 0) return false;
    out.size = static_cast<std::int64_t>(status.st_size);
#if defined(_WIN32)
    // The C runtime gives whole seconds and no file identity; the handle gives both, so that
    // two files written in the same second are never taken for one another.
    BY_HANDLE_FILE_INFORMATION information;
    // The system handle behind the C descriptor; it belongs to the descriptor and is not closed
    // here.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fileno(file_)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
        return false;
    // Joins two 32-bit halves: high 1 and low 2 give 0x100000002.
    const auto wide = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    // Last write time in 100 ns steps since 1601.
    out.modifiedNs = static_cast<std::int64_t>(wide(information.ftLastWriteTime.dwHighDateTime,
                                                    information.ftLastWriteTime.dwLowDateTime) *
                                               100);
    out.device = information.dwVolumeSerialNumber;
    out.fileNumber = wide(information.nFileIndexHigh, information.nFileIndexLow);
#elif defined(__APPLE__)
    out.modifiedNs = static_cast<std::int64_t>(status.st_mtimespec.tv_sec) * 1000000000 +
                     status.st_mtimespec.tv_nsec;
#else
    out.modifiedNs =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
#endif
#if !defined(_WIN32)
    out.device = static_cast<std::uint64_t>(status.st_dev);
    out.fileNumber = static_cast<std::uint64_t>(status.st_ino);
#endif
    return true;
}

// Attaches the reader at the file's start and closes it afterwards, so a later pass or transfer
// attaches afresh. When attaching fails it returns false and shows no message box.
bool FirmwareImage::readHeader(FirmwareHeader& header, std::vector<std::string>& modelList,
                               platform::MessageBoxes& boxes) {
    if (!reader_.attach(file_)) return false;
    const bool read = readFirmwareHeader(reader_, path_, header, modelList, boxes);
    reader_.close();
    return read;
}

// Clears what the last pass found before reading, so on any false return checked() is false,
// sha256() is empty and report() holds the fault.
bool FirmwareImage::checkImage(const FirmwareHeader& header) {
    checked_ = false;
    report_ = ImageReport{};
    sha256_.clear();
    sealed_ = false;
    // The stamp is taken before reading, so a write during the pass leaves the file with a stamp
    // other than the recorded one, and the next unchangedSinceCheck hashes again.
    FileStamp before;
    Sha256 hash;
    if (!stamp(before) || !reader_.attach(file_)) {
        report_.fault = ImageFault{0, "the file cannot be read"};
        return false;
    }
    // A new key for every pass: a seal proves nothing about bytes read under another key.
    std::unique_ptr<ContentSeal> seal;
    // Without a fresh key the pass runs unsealed and sealed_ stays false, so a transfer falls back
    // to SHA-256.
    if (ContentSeal::keyFresh(sealKey_)) seal = std::make_unique<ContentSeal>(sealKey_);
    // Set before any read, so the header pieces skipped next are hashed too.
    reader_.hashInto(&hash, seal.get());

    // The header's line pieces, counted as the header reader counts them, then the image,
    // read by the same text rules as the transfers send it: a byte 0xFF ends it, as it ends
    // their blocks.
    ImageCheck check(1 + skipHeaderLines(reader_, header.headerlength));
    std::vector<char> chunk(kChunkChars);
    for (;;) {
        const std::size_t got = reader_.read(chunk.data(), chunk.size());
        if (got == 0) break;
        const void* ff = std::memchr(chunk.data(), 0xFF, got);
        // The count before the 0xFF: a 0xFF at offset 10 feeds characters 0 to 9 only.
        const std::size_t taken =
            ff ? static_cast<std::size_t>(static_cast<const char*>(ff) - chunk.data()) : got;
        check.feed(std::string_view(chunk.data(), taken));
        if (ff) {
            check.warn("a byte 0xFF on line " + std::to_string(check.currentLine()) +
                       " ends the image: nothing after it is sent");
            break;
        }
    }
    check.finish(header);
    report_ = check.report();
    // Reads whatever the loop left, the bytes after a 0xFF included, into the hash and the seal.
    // The counts stop at the 0xFF, but the digest covers the whole file.
    const bool read = reader_.readRest();
    reader_.close();
    Sha256::Digest digest{};
    if (!read || !hash.finish(digest)) {
        report_.fault = ImageFault{0, "the file cannot be read"};
        return false;
    }
    // Counts, digest and seal are kept only now, once the whole file has been read.
    imageChars_ = check.chars();
    longestLine_ = check.longestLine();
    sha256_ = sha256Hex(digest);
    if (seal) {
        checkedSeal_ = seal->finish();
        sealed_ = true;
    }
    checkedStamp_ = before;
    checked_ = true;
    return true;
}

// Takes another pass only for the file held open, unchanged: size, time, device and file number
// must all equal expected. With sealed_ false, the next transfer hashes with SHA-256 and compares
// the result with this digest.
bool FirmwareImage::adoptCheck(const std::string& sha256, std::int64_t imageChars,
                               std::int64_t longestLine, const FileStamp& expected) {
    FileStamp now;
    if (sha256.empty() || !stamp(now) || !(now == expected)) return false;
    report_ = ImageReport{};
    imageChars_ = imageChars;
    longestLine_ = longestLine;
    // Digests compare as the pass writes them: lower case.
    sha256_.clear();
    // Upper-case hex digits become lower case ("AB12" is kept as "ab12"); other characters pass
    // unchanged.
    for (const char c : sha256)
        sha256_.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
    sealed_ = false;
    checkedStamp_ = now;
    checked_ = true;
    return true;
}

// A matching stamp counts as proof without reading. Otherwise the digest is copied first, because
// checkImage clears sha256_. The file then counts as unchanged only when the new pass succeeds and
// finds the same digest.
bool FirmwareImage::unchangedSinceCheck(const FirmwareHeader& header) {
    if (!checked_) return false;
    FileStamp now;
    if (!stamp(now)) return false;
    if (now == checkedStamp_) return true;
    const std::string digest = sha256_;
    return checkImage(header) && sha256_ == digest;
}

// Clears the last transfer's result. The reader then feeds a new ContentSeal under the pass's key
// when the pass sealed, or else a new Sha256. The header pieces are skipped through that same
// hash.
TextReader* FirmwareImage::beginTransfer(int headerLines) {
    sentSha256_.clear();
    changedWhileSending_ = false;
    sending_.reset();
    sendingSeal_.reset();
    // The pass's seal is the cheaper proof; a check taken from elsewhere has only a digest.
    if (sealed_) {
        sendingSeal_ = std::make_unique<ContentSeal>(sealKey_);
    } else {
        sending_ = std::make_unique<Sha256>();
    }
    if (!reader_.attach(file_)) return nullptr;
    reader_.hashInto(sending_.get(), sendingSeal_.get());
    skipHeaderLines(reader_, headerLines);
    return &reader_;
}

// readRest hashes what the transfer did not read, so the result covers the whole file however far
// the sending got. A read failure returns false and leaves changedWhileSending_ false. The hash
// object is dropped on every path, so a second call returns false.
bool FirmwareImage::sentAsChecked() {
    if ((!sending_ && !sendingSeal_) || !reader_.isOpen()) return false;
    const bool read = reader_.readRest();
    reader_.close();
    if (sendingSeal_) {
        const ContentSeal::Tag tag = sendingSeal_->finish();
        sendingSeal_.reset();
        if (!read) return false;
        // Equal tags mean the checked bytes, so the checked digest stands in for sentSha256_
        // without a second SHA-256. !checked_ counts as changed.
        changedWhileSending_ = !checked_ || tag != checkedSeal_;
        if (!changedWhileSending_) sentSha256_ = sha256_;
        return !changedWhileSending_;
    }
    Sha256::Digest digest{};
    const bool hashed = read && sending_->finish(digest);
    sending_.reset();
    if (!hashed) return false;
    sentSha256_ = sha256Hex(digest);
    changedWhileSending_ = !checked_ || sentSha256_ != sha256_;
    return !changedWhileSending_;
}

}  // namespace kestrova
