#include "platform/foundation/UndoManager.h"

namespace quillet {

void UndoManager::registerUndo(std::function<void()> action, std::string actionName) {
    actions_.push_back({std::move(action), std::move(actionName)});
}

std::string UndoManager::undoActionName() const {
    return actions_.empty() ? std::string() : actions_.back().name;
}

bool UndoManager::undo() {
    if (actions_.empty()) return false;
    Action action = std::move(actions_.back());
    actions_.pop_back();
    action.run();
    return true;
}

} // namespace quillet
