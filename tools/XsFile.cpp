/*
 * Generates the text of a firmware update file: a "%headerlength" line, comment lines and
 * %key=value lines, followed by S-records of a seeded pseudo-random image. defaultLayout fills a
 * layout with the fields of an update method. setField and removeField edit those fields by key,
 * ignoring case. makeXsFile writes the header and appends what makeImage builds: an S0 record, the
 * S3 data records and an S7 record. Fields are an ordered list, so repeated keys such as two model
 * lines are kept and written in order.
 */
#include "XsFile.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "SRecord.h"

namespace kestrova::xsgen {
namespace {

// Key comparison ignores case, so "Model" and "model" name the same field.
bool sameKey(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

std::vector<std::uint8_t> imageData(std::size_t size, std::uint32_t seed) {
    // mt19937's output sequence is fixed by the standard; distributions are not, so the
    // bytes are taken from the raw output.
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> data(size);
    // Each engine output gives four bytes, lowest first; a size of 6 uses two outputs and keeps
    // only the low two bytes of the second.
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t word = engine();
        for (std::size_t k = 0; k < 4 && i + k < size; ++k) {
            data[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    return data;
}

std::string makeImage(const XsFileLayout& layout) {
    // The clamp keeps the loop moving, since 0 would never advance it. It also keeps the count
    // byte in range: 4 address bytes, at most 250 data bytes and 1 checksum byte make 255.
    const std::size_t perRecord = std::clamp<std::size_t>(layout.recordBytes, 1, 250);
    const std::string eol = layout.crlf ? "\r\n" : "\n";
    const auto data = imageData(layout.imageBytes, layout.seed);
    const auto* revision = reinterpret_cast<const std::uint8_t*>(layout.imageRevision.data());

    std::string out =
        makeSRecord(0, 0, revision, std::min<std::size_t>(layout.imageRevision.size(), 250)) + eol;
    // 8192 bytes at 32 per record give 256 S3 records at 0x00100000, 0x00100020 and so on; 100
    // bytes give records of 32, 32, 32 and a last one of 4.
    for (std::size_t offset = 0; offset < data.size(); offset += perRecord) {
        const std::size_t size = std::min(perRecord, data.size() - offset);
        out += makeSRecord(3, layout.imageAddress + static_cast<std::uint32_t>(offset),
                           data.data() + offset, size) +
               eol;
    }
    out += makeSRecord(7, layout.imageAddress, nullptr, 0) + eol;
    return out;
}

std::string makeXsFile(const XsFileLayout& layout) {
    const std::string eol = layout.crlf ? "\r\n" : "\n";
    // The count includes the headerlength line itself: 2 comments and 7 fields give 10.
    const std::size_t headerLines = 1 + layout.comments.size() + layout.fields.size();
    std::string out = "%headerlength=" + std::to_string(headerLines) + eol;
    for (const auto& comment : layout.comments) out += comment + eol;
    for (const auto& [key, value] : layout.fields) out += "%" + key + "=" + value + eol;
    return out + makeImage(layout);
}

XsFileLayout defaultLayout(const std::string& method, const std::string& imagetype,
                           std::size_t imageBytes) {
    XsFileLayout layout;
    layout.imageBytes = imageBytes;
    layout.imageRevision = "A.02.00";
    const bool tarvik = sameKey(method, "tarvik");
    const bool pelvorandrim = sameKey(method, "pelvorandrim");
    std::string description = "Vantrel VX2040/VX2060 firmware A.02.00 (" + method;
    if (!pelvorandrim) description += ", " + imagetype;
    description += ")";

    layout.fields = {{"updatedescription", description},
                     {"model", "VX2040"},
                     {"model", "VX2060"},
                     {"imagerev", layout.imageRevision},
                     {"utilityrev", "B.01.09"},
                     {"supportedio", "gpib,lan,usb"},
                     {"updatemethod", method}};
    if (!pelvorandrim) layout.fields.emplace_back("imagetype", imagetype);
    if (tarvik) {
        layout.fields.emplace_back("maxblocksize", "4096");
        // The field is written from imageAddress as it is at this point, so a later change to
        // imageAddress does not update it.
        layout.fields.emplace_back("imageaddress", hex8(layout.imageAddress));
        layout.fields.emplace_back("imagesize", std::to_string(imageBytes));
    }
    return layout;
}

void setField(XsFileLayout& layout, const std::string& key, const std::string& value) {
    for (auto& field : layout.fields) {
        // Only the first matching line is changed; later lines with the same key stay as they are.
        if (sameKey(field.first, key)) {
            field.second = value;
            return;
        }
    }
    layout.fields.emplace_back(key, value);
}

void removeField(XsFileLayout& layout, const std::string& key) {
    std::erase_if(layout.fields, [&](const auto& field) { return sameKey(field.first, key); });
}

}  // namespace kestrova::xsgen
