// Failures are not returned through calls: the platform throws a Failure carrying its number,
// and a guard hands it to the failure handler of the running program area. Ending the run
// throws ProgramEnd, caught once in main.
#pragma once

#include <string>

namespace cronella {

/// Failure numbers: the classification both programs log and show.
enum FailureNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kCommBufferOverflow = 69,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

/// A run-time failure, thrown by the platform and the support routines.
struct Failure {
  int number;
  /// The DOS path of the file the failure is on, when it is on one.
  std::string file = {};
  /// Why a permission-denied failure is one that no wait can end (the mode bits, a read-only
  /// file or file system); empty for a lock or sharing conflict, which another node releases.
  std::string lasting = {};
  /// For a refusal that another process may end, what holds it when that is known ("Lock
  /// held by another writer"): the retry window says so instead of "Permission denied".
  std::string holder = {};
};

/// Ends the run with an exit code; caught once in main.
struct ProgramEnd {
  int code;
};

/// Ends a console save that the failure handler gave up on, instead of the run (GuardedSave).
struct SaveRefused {};

/// Maps a host errno onto a failure number. `opening` tells a failed open of a missing file
/// (53) apart from a missing directory on the way (76), which the caller knows.
int FailureFromErrno(int err);

}  // namespace cronella
