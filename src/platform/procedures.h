// Procedure numbers: each routine sets its own on entry (through Routine, platform/context.h)
// and the failure handler shows it in its "Error Code 0:n" lines, so a sysop's error log says
// where a run stopped. One table for the whole program; ranges are kept per folder so that a
// new routine gets a number without renumbering others.
#pragma once

namespace cronella {

enum Procedure : int {
  kProcNone = 0,  // before the main routine runs

  // batch: start-up, dispatch, stamps, waits (1-19)
  kProcReadEnvironment = 1,
  kProcCommandTail = 2,
  kProcDispatch = 3,
  kProcShareCheck = 4,
  kProcCommandSyntax = 5,
  kProcMain = 6,  // the main routine
  kProcStampEventStart = 7,
  kProcStampEventEnd = 8,
  kProcAppendCallerLog = 9,
  kProcWaitForNode = 10,
  kProcTestNode = 11,
  kProcMessageWindow = 12,

  // console: setup and options (20-29)
  kProcInstallation = 20,
  kProcQuestion = 21,
  kProcSoundDialog = 22,
  kProcMemoryDisplay = 23,

  // engine (30-39), data (40-59), other console commands (60-89), toolkit (90-99)
  kProcResetNode = 30,
  kProcResetAllNodes = 31,
  kProcSelectNextEvent = 32,
  kProcActivateEvent = 33,
  kProcDeactivateEvent = 34,

  // console: main screen and menus (60-62), shell, viewer, file maintenance (63-69),
  // verification and node status (70-74), node setup and the editors (75-89)
  kProcConsoleLoop = 60,
  kProcScreenBurn = 61,
  kProcRedraw = 62,
  kProcShell = 63,
  kProcViewer = 64,
  kProcFileMaintenance = 65,
  kProcVerify = 70,
  kProcNodeStatus = 72,
  kProcNodeSetup = 75,
  kProcAutoInstall = 76,
  kProcEventList = 78,
  kProcEditEvent = 80,
  kProcStoreEvent = 81,
  kProcMonthlyEditor = 84,
};

/// The program areas, each with its own copy of the handler and its own retry count.
enum Area : int {
  kAreaMain = 1,     // start-up, console loop, node setup, event list, shell, viewer
  kAreaEditors = 2,  // monthly editor, verification, installation questions
  kAreaReset = 3,    // node reset run
  kAreaStamps = 4,   // stamps, menu bar, title screen, screen burn, file maintenance
  kAreaEvents = 5,   // activation, node wait, event editor, memory box
  kAreaSound = 6,    // click sound, sound dialog, small node-setup routines
  kAreaOptions = 7,  // option questions, memory display, automatic install, status, syntax
};

}  // namespace cronella
