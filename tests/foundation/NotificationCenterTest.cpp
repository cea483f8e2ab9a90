/*
 * Tests NotificationCenter's token-based observation and UndoManager's stack of actions. Observers
 * are matched by name alone, whatever the sender, and stay registered only while their
 * ObserverToken holds them. Resetting or reassigning the token ends the observation, and a token
 * may outlive its center. An observer removed by another observer during a post must not be
 * called. Undo runs registered closures newest first, and the menu title joins "Undo" with the
 * name set after the newest registration.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(NotificationCenter, DeliversByNameFromAnySenderUntilTheTokenGoes) {
    NotificationCenter center;
    int success = 0, failed = 0;
    auto a = center.observe("JXC_Connect_Success", [&](const Notification&) { ++success; });
    auto b = center.observe("JXC_Connect_Failed", [&](const Notification&) { ++failed; });
    int sender = 0;
    center.post("JXC_Connect_Success");
    // The sender does not filter: posts with and without one both reach the observer, giving the
    // count of 2.
    center.post("JXC_Connect_Success", &sender);
    center.post("Other");
    EXPECT_EQ(success, 2);
    EXPECT_EQ(failed, 0);
    a.reset();
    center.post("JXC_Connect_Success");
    EXPECT_EQ(success, 2);
}

TEST(NotificationCenter, AssigningATokenEndsTheObservationItHeld) {
    NotificationCenter center;
    int first = 0, second = 0;
    ObserverToken token = center.observe("n", [&](const Notification&) { ++first; });
    // Assigning over the first token ends its observation, so only the second observer counts the
    // post.
    token = center.observe("n", [&](const Notification&) { ++second; });
    center.post("n");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter center;
    ObserverToken second;
    int secondCalls = 0;
    // Both observers are registered for the same post; the first resets the second's token
    // mid-post, and the second must then be skipped.
    auto first = center.observe("n", [&](const Notification&) { second.reset(); });
    second = center.observe("n", [&](const Notification&) { ++secondCalls; });
    center.post("n");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ATokenMayOutliveItsCenter) {
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.observe("n", [](const Notification&) {});
    }
    // The token still reports holding an observation after its center is destroyed; resetting it
    // must then not reach into the destroyed center.
    EXPECT_TRUE(token);
    token.reset(); // the center is gone: nothing to remove from
    EXPECT_FALSE(token);
}

TEST(UndoManager, UndoesNewestFirst) {
    UndoManager undo;
    std::string order;
    undo.registerUndo([&] { order += "1"; });
    undo.registerUndo([&] { order += "2"; });
    EXPECT_TRUE(undo.undo());
    EXPECT_TRUE(undo.undo());
    EXPECT_FALSE(undo.undo());
    EXPECT_EQ(order, "21");
}

TEST(UndoManager, TitlesNameTheNewestAction) {
    UndoManager undo;
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
    undo.setActionName("Nothing"); // no action to name
    undo.registerUndo([] {});
    // A name set before any registration is dropped, so the first action stays unnamed and the
    // title is plain "Undo".
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
    undo.setActionName("Save");
    undo.registerUndo([] {});
    undo.setActionName("Delete");
    // setActionName after a registration names that newest action, replacing the "Save" it had.
    EXPECT_EQ(undo.undoActionName(), "Delete");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Delete");
    undo.undo();
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Save");
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "");
}
