// Plugs the maintenance windows into the program: the main window's self-check and
// calibration-output commands, the version window's hidden entrance to the adjustment window, and
// the version-up wizard that start-up shows for an instrument in version-up mode.
#pragma once

void RegisterMaintenanceWindows();
