#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "firmware/ContentSeal.h"
#include "firmware/FirmwareHeader.h"
#include "firmware/ImageCheck.h"
#include "firmware/Sha256.h"
#include "firmware/TextReader.h"
#include "platform/MessageBoxes.h"

namespace kestrova {

// The size and modification time of an open file, to tell whether it was written since,
// and which file it is (device and file number; 0 where the system has none), to tell
// whether another descriptor opened the same file.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = -1;
    std::uint64_t device = 0;
    std::uint64_t fileNumber = 0;
    bool operator==(const FileStamp&) const = default;
};

// A firmware file from the moment it is chosen to the last block sent: opened once, and
// that descriptor is the one source of its bytes, whatever happens to the path meanwhile.
// One pass from the start reads the header, checks the image, counts what the transfers
// need and hashes the whole file (SHA-256 of its raw bytes, and a content seal under a key
// of its own). A transfer reads the same descriptor again from the start and seals what it
// reads (or, without a seal, hashes it with SHA-256), so that before the unit is told to
// finish, sentAsChecked() can say whether the bytes sent are the bytes checked.
class FirmwareImage {
  public:
    FirmwareImage() = default;
    ~FirmwareImage();
    FirmwareImage(const FirmwareImage&) = delete;
    FirmwareImage& operator=(const FirmwareImage&) = delete;

    // Opens the file and keeps it open; false when it cannot be opened as a file.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // The header, read from the start of the file (see readFirmwareHeader).
    bool readHeader(FirmwareHeader& header, std::vector<std::string>& modelList,
                    platform::MessageBoxes& boxes);
    // The pass over the whole file: image check, counts and digest. False when the file
    // could not be read to its end (then nothing about it is known: report holds a fault).
    bool checkImage(const FirmwareHeader& header);

    bool checked() const { return checked_; }
    const ImageReport& report() const { return report_; }
    // The image's characters as the transfers send them, and its longest line (LF
    // included), up to a byte 0xFF that ends it.
    std::int64_t imageChars() const { return imageChars_; }
    std::int64_t longestLine() const { return longestLine_; }
    // The checked file's SHA-256, 64 lower-case hexadecimal digits; empty before the pass.
    const std::string& sha256() const { return sha256_; }

    // Takes the pass another process made over the same file instead of one of its own: its
    // digest, its counts and the stamp it found. False, and nothing taken, when the open file
    // does not have that stamp (another file, or one written since). The image then counts as
    // checked with an empty report; a transfer hashes what it reads with SHA-256 and compares
    // it with that digest, so only bytes with the digest can be sent to their end.
    bool adoptCheck(const std::string& sha256, std::int64_t imageChars, std::int64_t longestLine,
                    const FileStamp& stamp);
    // The stamp the open file had when the pass began; empty before.
    const FileStamp& checkedStamp() const { return checkedStamp_; }

    // True when the open file still holds the checked bytes: its size and modification time
    // are as the pass found them, or else a new pass finds the same digest (the counts and
    // the report are then those of the new pass).
    bool unchangedSinceCheck(const FirmwareHeader& header);

    // Starts a transfer: the file is read again from its start with a new running hash, the
    // header's line pieces skipped. nullptr when the file is not open or cannot be rewound.
    TextReader* beginTransfer(int headerLines);
    // Ends the transfer's reading: the rest of the file goes into the running hash, which
    // must equal the checked digest. False when it does not (the file changed while it was
    // being sent) or the file could not be read.
    bool sentAsChecked();
    // The SHA-256 of the bytes read for sending once sentAsChecked() ran: the checked digest
    // when the seal showed them the same, the running hash's when the transfer hashed them;
    // empty before, and when the seal showed other bytes (their digest was not computed).
    const std::string& sentSha256() const { return sentSha256_; }
    // The last sentAsChecked() found other bytes than the checked ones.
    bool changedWhileSending() const { return changedWhileSending_; }

  private:
    bool stamp(FileStamp& out) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    TextReader reader_;
    std::unique_ptr<Sha256> sending_;
    std::unique_ptr<ContentSeal> sendingSeal_;
    ContentSeal::Key sealKey_{};
    ContentSeal::Tag checkedSeal_{};
    bool sealed_ = false;  // the pass sealed the file under sealKey_
    bool checked_ = false;
    ImageReport report_;
    std::int64_t imageChars_ = 0;
    std::int64_t longestLine_ = 0;
    std::string sha256_;
    std::string sentSha256_;
    bool changedWhileSending_ = false;
    FileStamp checkedStamp_;
};

// A digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(const Sha256::Digest& digest);

}  // namespace kestrova
