#pragma once
// What a screen reader finds of the program through the toolkit's
// accessibility bridge, where the toolkit's own reading falls short.

// Installs the program's accessible objects: the application lists the list's
// pop-up menu while it is open, and a combo box is named by its label. Call
// once the application object exists and before its event loop runs.
void InstallAccessibility();
