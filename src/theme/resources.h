#pragma once

// Registers the pictures (app icon, flags) and the icon font compiled into the interface library.
// The application object calls it once at start; later calls do nothing.
void initUiResources();
