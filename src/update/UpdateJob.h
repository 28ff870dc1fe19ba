#pragma once

#include <cstdint>
#include <string>

#include "families/durnel/DurnelInstrument.h"
#include "families/tarvik/TarvikInstrument.h"
#include "firmware/FirmwareHeader.h"
#include "firmware/FirmwareImage.h"
#include "io/Instrument.h"
#include "platform/Platform.h"
#include "update/RunObserver.h"
#include "update/UpdateOutcome.h"

namespace kestrova {

// Communication methods of a job.
inline constexpr std::int32_t kCommNone = -1;
inline constexpr std::int32_t kCommUsb = 0;
inline constexpr std::int32_t kCommLan = 1;
inline constexpr std::int32_t kCommGpib = 2;

// An instrument's identity as a connection found it.
struct IdentifiedUnit {
    bool identified = false;
    std::string manufacturer;
    std::string model;
    std::string serial;
    std::string revision;
    std::string revision2;
};

// The state of one update job, shared by the front end that collects the job's inputs and
// the update procedures that run it. The wizard sheet owns one, so does the command line.
// The platform bundle is copied in; the services it points to must outlive the job.
class UpdateJob {
    // First, so that the instruments can be given its address.
    platform::Platform platform_;

  public:
    explicit UpdateJob(const platform::Platform& platform);
    UpdateJob(const UpdateJob&) = delete;
    UpdateJob& operator=(const UpdateJob&) = delete;

    std::int32_t commMethod = kCommNone;
    // False while an update runs; the front end refuses to close meanwhile.
    bool idle = true;
    // The file's update method was "durnelRamBased"; set by the dispatcher.
    bool ramBased = false;
    FirmwareHeader header;
    std::string filePath;
    // The chosen file, open from the moment it was chosen: the transfers send from it. When
    // a caller fills only filePath and header, the update opens and checks it itself.
    FirmwareImage image;
    io::DurnelInstrument durnelUnit;
    io::TarvikInstrument tarvikUnit;

    // What the last run learned of the unit, for records of what was done: its identity as
    // the first connection found it, and the image revision it reported after the update
    // (tarvik reads it back; empty otherwise). Emptied when a run starts.
    IdentifiedUnit unitBefore;
    std::string revisionAfter;
    // The kind of the last run's outcome; set by the procedures with their outcome text.
    OutcomeKind outcomeKind = OutcomeKind::Failed;

    // Told before the first command that changes the unit; none when null.
    RunObserver* observer = nullptr;

    // Forgets the file: closes it, empties the header and the path, and clears ramBased so that a
    // new plain "durnel" file never runs the RAM-based variant. Runs at construction and whenever
    // a new file is read.
    void reset();

    const platform::Platform& platform() const { return platform_; }
};

}  // namespace kestrova
