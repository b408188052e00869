#pragma once
// The notifier's entry sequence.
#include "Container.h"

// From the resolution of the log database to the end of start-up, on the services that
// RegisterContainer has wired.
void RunNotifier(TContainer& container);
// Frees the data module; called before the shared teardown.
void FinalizeNotifier();
