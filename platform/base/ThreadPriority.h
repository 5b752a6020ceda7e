#pragma once
// Work the operator does not wait for at once (reading the rest of the
// records, writing the backup) runs on threads below the window's thread in
// priority, so that the window paints and answers first when both want the
// processor; they still get every processor the window leaves free.

// Lowers the calling thread's priority below the window's. Does nothing
// where the system does not allow it.
void LowerThreadPriority();
