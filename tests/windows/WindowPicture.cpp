/*
 * Saves a window's on-screen pixels as a PNG file with no image library. savePicture forces a
 * repaint and copies the window rectangle from the screen into a 32-bit top-down DIB. It then
 * repacks the pixels as unfiltered RGB rows and wraps them in a zlib stream of stored blocks.
 * chunk frames IHDR, IDAT and IEND with big-endian lengths from put32 and CRC-32 sums from crc32.
 */
#include "WindowPicture.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Bitwise CRC-32 with the reflected polynomial PNG uses; passing an earlier result as crc
// continues the sum over more bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Big-endian, as PNG and zlib need: 0x12345678 is pushed as 12 34 56 78.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& body) {
    // The length counts only the body, while the CRC covers type plus body, so the type is put in
    // front of the body before summing; IEND's empty body gives length 0.
    put32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks: no compression library needed.
std::vector<std::uint8_t> storedZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    do {
        // A stored block holds at most 65535 bytes: 70000 raw bytes become one block of 65535 and
        // a final block of 4465; an empty input still yields one empty final block.
        const std::size_t size = raw.size() - at < 65535 ? raw.size() - at : 65535;
        out.push_back(at + size == raw.size() ? 1 : 0);
        out.push_back(std::uint8_t(size));
        out.push_back(std::uint8_t(size >> 8));
        out.push_back(std::uint8_t(~size));
        out.push_back(std::uint8_t(~size >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + size);
        at += size;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    // Adler-32 of the uncompressed bytes, appended big-endian after the blocks.
    for (std::uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    put32(out, (b << 16) | a);
    return out;
}

}  // namespace

bool savePicture(HWND window, const std::string& path) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    // Paints now, frame and children included, so the copy shows the current state; BitBlt reads
    // whatever is on screen in that rectangle.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        SelectObject(memory, old);
    }
    std::vector<std::uint8_t> raw;
    if (ok) {
        const auto* pixels = static_cast<const std::uint8_t*>(bits);
        // Each row is one filter byte plus three bytes per pixel: a 3x2 window gives 2 * (1 + 9) =
        // 20 bytes.
        raw.reserve(std::size_t(height) * (1 + 3 * std::size_t(width)));
        for (int y = 0; y < height; ++y) {
            raw.push_back(0);  // no filter
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = pixels + (std::size_t(y) * width + x) * 4;
                // DIB pixels are stored blue, green, red, unused, so bytes 2, 1, 0 give RGB and
                // the fourth byte is dropped.
                raw.insert(raw.end(), {p[2], p[1], p[0]});
            }
        }
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok) return false;

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, std::uint32_t(width));
    put32(header, std::uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", storedZlib(raw));
    chunk(png, "IEND", {});
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose is checked too, since buffered data is written out when the file closes.
    return std::fclose(file) == 0 && written;
}
