#pragma once
// The launcher's entry sequence.
#include "Container.h"

// From the resolution of the log database to the application object set up for the hidden
// main window; false when the command line was refused (its message has been shown).
bool PrepareLauncher(TContainer& container);
// PrepareLauncher, then the tray window (which runs the start-up dispatch) and the message
// loop until termination.
void RunLauncher(TContainer& container);
