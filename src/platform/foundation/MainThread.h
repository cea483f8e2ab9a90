#pragma once

namespace quillet {

// The main thread is the thread of RunLoop::main(): the one that runs the application's
// views, controllers, timers and posted tasks.
bool isMainThread();

// Throws InternalInconsistencyException, naming `operation`, unless called on the main thread.
void requireMainThread(const char* operation);

} // namespace quillet
