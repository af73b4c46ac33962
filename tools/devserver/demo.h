#pragma once

#include "fake_server.h"

#include <string>

// The larger catalogue the demo runs with: many categories, logos and posters served as pictures.
void installDemoCatalogue(fake::FakeServer& server);

// Short clips made once with ffmpeg into `mediaDir` and served for every stream path of the demo
// account; returns false (and leaves the small stand-in bytes) when ffmpeg is missing or fails.
bool installDemoMedia(fake::FakeServer& server, const std::string& mediaDir);

// The default clip directory: $XDG_CACHE_HOME/kestrova-demo or ~/.cache/kestrova-demo.
std::string defaultDemoMediaDir();
