#pragma once
// The main block: units in order, the forms in order, the message loop, and
// the teardown in reverse.

// Creates the process-wide objects in their fixed order / frees them in reverse.
void InitUnits();
void FiniUnits();

// Creates the application forms in order, and destroys them newest first.
void CreateForms();
void DestroyForms();

// The exit status when the X display connection ends under the running
// program (the settings are written first).
constexpr int ExitDisplayLost = 69;  // EX_UNAVAILABLE: the display went away

int LumideskMain(int argc, char** argv);
