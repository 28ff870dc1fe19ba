#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::xsgen {

// What a generated firmware file holds. The header is written as "%headerlength=N", then
// the comment lines, then one "%key=value" line per field in order; N counts them all.
struct XsFileLayout {
    std::vector<std::string> comments;
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t imageBytes = 8192;            // data bytes of the image
    std::uint32_t seed = 1;                   // the image bytes are a pure function of the seed
    std::uint32_t imageAddress = 0x00100000;  // address of the first S3 record
    std::string imageRevision;                // data of the S0 record
    std::size_t recordBytes = 32;             // data bytes per S3 record (1..250)
    bool crlf = false;                        // CR LF line ends instead of LF
};

// The image's data bytes for a seed: the same bytes on every platform and compiler.
std::vector<std::uint8_t> imageData(std::size_t size, std::uint32_t seed);

// The image part: an S0 record carrying the revision text, S3 data records, an S7 record
// whose address is the image address. Each line ends with LF.
std::string makeImage(const XsFileLayout& layout);

// The whole file text.
std::string makeXsFile(const XsFileLayout& layout);

// A layout with the fields every valid file of an update method needs: models VX2040 and
// VX2060, imagerev A.02.00, utilityrev B.01.09, supportedio "gpib,lan,usb", a description,
// imagetype (not for pelvorandrim), and for tarvik maxblocksize 4096, imageaddress 00100000
// and imagesize = imageBytes.
XsFileLayout defaultLayout(const std::string& method, const std::string& imagetype,
                           std::size_t imageBytes);

// Sets a field in place if the key is present (any case), else appends it.
void setField(XsFileLayout& layout, const std::string& key, const std::string& value);
// Removes every line of a key (any case).
void removeField(XsFileLayout& layout, const std::string& key);

}  // namespace kestrova::xsgen
