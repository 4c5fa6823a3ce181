// Plugs the windows of recorded-data transfer and conversion into the main window.
#pragma once

// Sets the main window's hooks for the card reader (and its directory read with its progress
// window); the other windows of this folder register in their own sections.
void RegisterDataFileWindows();
