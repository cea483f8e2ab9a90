/*
 * Names attach to the newest registered action, and undo pops the newest action before running it.
 */
#include "platform/foundation/UndoManager.h"

namespace quillet {

void UndoManager::setActionName(std::string name) {
    if (!actions_.empty()) actions_.back().name = std::move(name);
}

std::string UndoManager::undoActionName() const {
    return actions_.empty() ? std::string() : actions_.back().name;
}

std::string UndoManager::undoMenuItemTitle() const {
    std::string name = undoActionName();
    return name.empty() ? "Undo" : "Undo " + name;
}

bool UndoManager::undo() {
    if (actions_.empty()) return false;
    // The action is moved out and popped before it runs, so any undo it registers while running
    // stays on the stack.
    auto action = std::move(actions_.back().run);
    actions_.pop_back();
    action();
    return true;
}

} // namespace quillet
