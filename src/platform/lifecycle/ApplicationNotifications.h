#pragma once

namespace quillet {

// Posted through the default notification center, on the main thread, right after the
// application delegate's applicationDidEnterBackground, applicationWillEnterForeground,
// applicationDidBecomeActive and applicationWillTerminate. Clients that follow the app's
// lifecycle observe these without depending on the UI.
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";

} // namespace quillet
