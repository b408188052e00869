#pragma once
// The set-up and teardown both programs share.
#include "Container.h"

// The program's catalogues for Tr, COM on the main thread, common controls, the user's number
// format.
void InitializeProgram();
// Drops the container's services, destroys the windows, releases COM.
void FinalizeProgram(TContainer& container);
