#pragma once

#include "fake_server.h"
#include "provider_routes.h"

#include <memory>

#include <string>

// The larger catalogue the demo runs with: many categories, logos and posters served as pictures.
// The provider is returned so callers can inject faults per action.
std::shared_ptr<fake::FakeProvider> installDemoCatalogue(fake::FakeServer& server);

// Short clips made once with ffmpeg into `mediaDir` and served for every stream path of the demo
// account; returns false (and leaves the small stand-in bytes) when ffmpeg is missing or fails.
bool installDemoMedia(fake::FakeServer& server, const std::string& mediaDir);

// The default clip directory: $XDG_CACHE_HOME/kestrova-demo or ~/.cache/kestrova-demo.
std::string defaultDemoMediaDir();
