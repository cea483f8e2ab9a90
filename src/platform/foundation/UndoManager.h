#pragma once

#include <functional>
#include <vector>

namespace quillet {

// A stack of undo actions. Undoing runs the newest action and removes it. Main thread only.
class UndoManager {
public:
    void registerUndo(std::function<void()> action) { actions_.push_back(std::move(action)); }
    // Runs the newest action; answers false when there was none.
    bool undo();

private:
    std::vector<std::function<void()>> actions_;
};

} // namespace quillet
