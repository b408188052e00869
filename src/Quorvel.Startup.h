#pragma once
// The launcher's entry sequence and the set-up and teardown both programs share.
#include "Container.h"

// COM on the main thread, common controls, the user's number format.
void InitializeProgram();
// From the resolution of the log database to the end of the message loop.
void RunLauncher(TContainer& container);
// Drops the container's services, destroys the windows, releases COM.
void FinalizeProgram(TContainer& container);
