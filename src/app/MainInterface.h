#pragma once

#include "app/AppDelegate.h"

#include <memory>

namespace quillet {

// What the app's main interface holds: the application delegate with its window (the full
// 320 × 480 point screen) and the main screen controller. The controller's view loads later.
std::shared_ptr<AppDelegate> loadMainInterface();

} // namespace quillet
