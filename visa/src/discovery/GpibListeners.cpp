/*
 * Walks linux-gpib boards 0 to 15 and primary addresses 0 to 30, asking each through the loaded
 * GPIB library whether a listener answers, and appends a VISA name for each one that does. The
 * scan stops early when the deadline expires.
 */
#include "discovery/GpibListeners.h"

#include <memory>

#include "gpib/GpibLibrary.h"

namespace vantrelvisa {
namespace {

constexpr int kBoards = 16;  // linux-gpib's GPIB_MAX_NUM_BOARDS
constexpr int kLastPrimary = 30;
constexpr int kNoSecondary = 0;

}  // namespace

void findGpibListeners(const std::string& libraryFile, const Deadline& deadline,
                       std::vector<std::string>& names) {
    std::shared_ptr<GpibLibrary> library;
    std::string detail;
    if (GpibLibrary::load(libraryFile, library, detail) != VI_SUCCESS) return;
    if (!library->canFindListeners()) return;
    for (int board = 0; board < kBoards && !deadline.expired(); ++board) {
        // A board that cannot tell its own address is not configured.
        int own = -1;
        // Boards for which ownAddress fails are skipped.
        if (library->ownAddress(board, own).failed()) continue;
        for (int pad = 0; pad <= kLastPrimary && !deadline.expired(); ++pad) {
            // The board's own primary address is not probed.
            if (pad == own) continue;
            bool found = false;
            // A failed query abandons the rest of this board, and the scan moves on to the next
            // board.
            if (library->findListener(board, pad, kNoSecondary, found).failed()) break;
            if (found)
                names.push_back("GPIB" + std::to_string(board) + "::" + std::to_string(pad) +
                                "::INSTR");
        }
    }
}

}  // namespace vantrelvisa
