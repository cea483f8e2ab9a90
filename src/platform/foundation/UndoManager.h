#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillet {

// A stack of undo actions, each with an optional name that says what undoing it takes back
// ("Delete" makes the title "Undo Delete"). Undoing runs the newest action and removes it.
// Main thread only.
class UndoManager {
public:
    void registerUndo(std::function<void()> action) { actions_.push_back({std::move(action), {}}); }
    // Names the newest registered action; does nothing when there is none.
    void setActionName(std::string name);
    bool canUndo() const { return !actions_.empty(); }
    // The newest action's name; empty when it has none or there is nothing to undo.
    std::string undoActionName() const;
    // The title that offers the undo: "Undo" followed by the action's name, if it has one.
    std::string undoMenuItemTitle() const;
    // Runs the newest action; answers false when there was none.
    bool undo();

private:
    struct Action {
        std::function<void()> run;
        std::string name;
    };
    std::vector<Action> actions_;
};

} // namespace quillet
