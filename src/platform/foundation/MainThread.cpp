/*
 * Answers whether the caller runs on the thread RunLoop::main() is bound to, and turns a call from
 * any other thread into an exception naming the operation.
 */
#include "platform/foundation/MainThread.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"

#include <string>

namespace quillet {

bool isMainThread() {
    return RunLoop::main().isLoopThread();
}

void requireMainThread(const char* operation) {
    if (!isMainThread())
        throw InternalInconsistencyException(std::string(operation) +
                                             " must be called on the main thread");
}

} // namespace quillet
