#pragma once
// The set-up and teardown both programs share.
#include "Container.h"

// The program's catalogues for Tr, COM on the main thread, common controls, the user's number
// format.
void InitializeProgram();
// The program's end step, while every service and window is still whole: asks the application to
// terminate (so that a run's completion that comes meanwhile starts nothing), reports the webhook
// runs still open as cancelled, writes the rows the log writers still hold (bounded by the rows'
// own waits) and tells the user of rows that were lost, writes the settings file. Runs a message
// loop while a box is shown.
void FinishProgram(TContainer& container);
// Runs the end step, then drops the container's services, destroys the windows, releases COM;
// after the end step no release waits, asks or sends anything.
void FinalizeProgram(TContainer& container);
