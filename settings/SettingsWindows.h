// Plugs the measurement-settings, clock and settings-list windows into the main window's menus.
#pragma once

// Sets the main window's hooks for these windows; called once before start-up.
void RegisterSettingsWindows();
