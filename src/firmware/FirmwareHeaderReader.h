#pragma once

#include <string>
#include <vector>

#include "firmware/FirmwareHeader.h"
#include "firmware/TextReader.h"
#include "platform/MessageBoxes.h"

namespace kestrova {

// Longest piece of a header line the reader takes at once, LF included. A longer line is
// read as several pieces, each counting as one header line.
inline constexpr int kHeaderPieceChars = 99;

// Reads the next header line piece: at most kHeaderPieceChars characters, up to and
// including a LF. False when the file had nothing left.
bool readHeaderPiece(TextReader& file, std::string& piece);

// Skips `lines` header line pieces, the way readFirmwareHeader counts them, so that what
// follows is the image whatever the length of the header lines. Returns how many whole lines
// (pieces ending in a LF) were skipped, for numbering the image's lines as a file's lines.
long skipHeaderLines(TextReader& file, int lines);

// Reads the header of a firmware file open at its start into header, and appends every
// model to modelList as well (the file page's list). True when line 1 is a headerlength
// key line, or the file is empty. Otherwise shows one message box (caption "Error",
// exclamation, OK, owned by the file selection page) and returns false; header keeps what
// was filled until then. Header lines that are not well-formed key lines are skipped.
bool readFirmwareHeader(TextReader& file, const std::string& filePath, FirmwareHeader& header,
                        std::vector<std::string>& modelList, platform::MessageBoxes& boxes);

// Files one entry of a revsnotsupported list: "<R" sets revsBelow, ">R" revsAbove, "L-H" adds
// a range, any other non-empty entry is one excluded revision; an empty entry is dropped.
void addUnsupportedRevision(FirmwareHeader& header, const std::string& entry);

// A standard decimal text-to-integer conversion (leading blanks, optional sign, leading
// digits, the rest ignored, no digits gives 0), held to the 32-bit range.
int decimalValue(const std::string& text);

}  // namespace kestrova
