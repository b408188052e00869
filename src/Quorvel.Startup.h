#pragma once
// The launcher's entry sequence and the set-up and teardown both programs share.
#include "Container.h"

// The program's catalogues for Tr, COM on the main thread, common controls, the user's number
// format.
void InitializeProgram();
// From the resolution of the log database to the application object set up for the hidden
// main window; false when the command line was refused (its message has been shown).
bool PrepareLauncher(TContainer& container);
// PrepareLauncher, then the tray window (which runs the start-up dispatch) and the message
// loop until termination.
void RunLauncher(TContainer& container);
// Drops the container's services, destroys the windows, releases COM.
void FinalizeProgram(TContainer& container);
