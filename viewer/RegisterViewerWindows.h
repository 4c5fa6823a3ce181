// Plugs the waveform viewer into the main window.
#pragma once

// Sets the main window's hooks that create a viewer in a registry slot and draw it from
// gWaveViewFileInfo under the progress window. Call refreshCommandAvailability on the main window
// afterwards when it is already open.
void RegisterViewerWindows();

class QWidget;
// The hooks themselves, for the windows that open a viewer of their own (the cut).
QWidget* CreateViewerWindow(int slot);
void DrawViewerWindow(int slot, QWidget* viewer);
