#pragma once

// The texts an update shows or leaves as its outcome. They are the program's own wording and
// must stay exactly as written, spaces and punctuation included.
namespace kestrova::texts {

// String table entries.
inline constexpr const char* kRebootFailed = "An error occurred during reboot.";  // 7
inline constexpr const char* kCanceled = "The firmware update is canceled";       // 12
inline constexpr const char* kFailedCyclePower =                                  // 13
    "The firmware update failed.  Please cycle power on the unit and try again by selecting "
    "the update button.";
inline constexpr const char* kSuccess = "The firmware update was successful.";  // 14
inline constexpr const char* kRevisionMismatch =                                // 15
    "The firmware update failed.  The version number of the newly copied firmware does not "
    "match the firmware revision number within the new firmware file.";
inline constexpr const char* kBootOrderWrong =  // 16
    "The firmware update failed.  The boot order for the new firmware image was not updated "
    "correctly.";

// Durnel procedure.
inline constexpr const char* kStartFailed =
    "Firmware update failed when attempting to start the update. Please cycle power on the "
    "unit and try again.";
inline constexpr const char* kSendFailed =
    "Firmware update failed when sending data to the unit.  Please cycle power on the unit and "
    "try again.";
inline constexpr const char* kDownloadStartFailedBox = "Download start failed.";
inline constexpr const char* kCyclePowerBox =
    "Please cycle power on the unit to complete the download.";
inline constexpr const char* kCompletingDownloadCaption = "Completing Download";

// Tarvik procedure.
inline constexpr const char* kRebootQuestion =
    "To complete the update:\nClick YES to automatically reboot\nClick NO to manually reboot";
inline constexpr const char* kProgramCaption = "Kestrova";

// Compatibility checks.
inline constexpr const char* kModelNotSupported = "The firmware file does not support model %s.";
inline constexpr const char* kVersionNotCompatible =
    "The Firmware File Version is not compatible with the unit intended for update";
inline constexpr const char* kFileNotValid =
    "The Firmware File selected is not valid.  Please select another file and try again.";
inline constexpr const char* kOlderVersionWarning =
    "The firmware file version %s is of an earlier version than the unit's version of %s.  "
    "Press Cancel to abort the upgrade and Ok to continue.";
inline constexpr const char* kBypassWarning =
    "The bypass flag is set.  This prevents any checking to determine if the unit to be "
    "updated is compatible with the update firmware chosen.  There is a risk of downloading the "
    "wrong firmware into a unit. Do you want to continue?";

// Block transfers.
inline constexpr const char* kTransferTitle = "Uploading Data to the Unit";
inline constexpr const char* kCannotOpenFirmware = "Cannot open the firmware file \"%s\".";
inline constexpr const char* kBufferTooSmall =
    "The Instrument buffer size is to small for the longest record.";
inline constexpr const char* kUtilityCannotOpen =
    "The utility cannot open the firmware file \"%s\".";
inline constexpr const char* kUnableToWrite =
    "The utility was unable to write data to the instrument. ";

// The user stopped the transfer between two blocks: the unit holds part of the image.
inline constexpr const char* kInterrupted =
    "The firmware update was interrupted.  Please cycle power on the unit and try again.";

// The file was written between its check and the update: nothing was sent.
inline constexpr const char* kFileChangedBeforeStart =
    "The firmware update was not started: the firmware file \"%s\" changed after it was "
    "checked.  Please select the file again.";
// The file was written while its blocks were being sent: the bytes sent are not the bytes
// checked, so the unit is not told to finish.
inline constexpr const char* kFileChangedWhileSending =
    "The firmware update failed: the firmware file \"%s\" changed while it was being sent, "
    "so the unit was not told to finish the update.  Please cycle power on the unit and try "
    "again.";

// A valid file whose update method has no procedure in this program.
inline constexpr const char* kNoProcedure =
    "The firmware update failed.  This program has no update procedure for the update method "
    "\"%s\".";

inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kWarningCaption = "Warning";

}  // namespace kestrova::texts
