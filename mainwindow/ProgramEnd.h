#pragma once

// The one way the program ends: closing the main window, the last window of a command-line run closing, KillSelf
// and the start of an update all come here. Every engine call in flight is asked to stop (its cancel byte is set),
// every window is hidden, and the process ends with exit code 0 once the last call has returned. GUI thread only;
// it never blocks, and a second call while the end is under way changes nothing.
void EndProgram();

// True once EndProgram has been called.
bool ProgramEnding();

// Work of the program's own that must not be cut off halfway (the deletion of a pack's sources) holds the end:
// while a hold is taken, EndProgram still hides the windows and stops the engine calls, but the process ends only
// after the last hold is released (and the last engine call has returned). GUI thread only.
void HoldProgramEnd();
void ReleaseProgramEnd();

// Forgets a previous EndProgram (and the engine calls' cancelling), so a test can go on afterwards.
void ResetProgramEndForTests();
