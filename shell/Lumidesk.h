#pragma once
// The main block: units in order, the forms in order, the message loop, and
// the teardown in reverse.

// Creates the process-wide objects in their fixed order / frees them in reverse.
void InitUnits();
void FiniUnits();

// Creates the application forms in order, and destroys them newest first.
void CreateForms();
void DestroyForms();

int LumideskMain(int argc, char** argv);
