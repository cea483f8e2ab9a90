#include "platform/foundation/UndoManager.h"

namespace quillet {

bool UndoManager::undo() {
    if (actions_.empty()) return false;
    auto action = std::move(actions_.back());
    actions_.pop_back();
    action();
    return true;
}

} // namespace quillet
