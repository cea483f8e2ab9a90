#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillet {

// A stack of undo actions. Undoing runs the newest action and removes it. Main thread only.
class UndoManager {
public:
    void registerUndo(std::function<void()> action, std::string actionName = "");
    bool canUndo() const { return !actions_.empty(); }
    std::string undoActionName() const;
    // Runs the newest action; answers false when there was none.
    bool undo();
    void removeAllActions() { actions_.clear(); }
    std::size_t count() const { return actions_.size(); }

private:
    struct Action {
        std::function<void()> run;
        std::string name;
    };
    std::vector<Action> actions_;
};

} // namespace quillet
