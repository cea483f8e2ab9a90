#include "platform/foundation/WeakPtr.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace quillet;

namespace {

using Log = std::vector<std::string>;

struct Base {
    virtual ~Base() = default;
};

// Notes each call in a log that outlives it; a member reports, while it is destroyed, whether
// the owner could still be reached through a weak pointer.
struct Owner : Base {
    Owner(std::string name, Log& log) : name(std::move(name)), log(log) {}
    void note(std::string what) { log.push_back(name + ": " + what); }

    struct Probe {
        WeakPtr<Owner> owner;
        Log* log = nullptr;
        ~Probe() {
            if (log) log->push_back(owner.get() ? "reachable" : "unreachable");
        }
    };
    std::string name;
    Log& log;
    Probe probe;
    WeakPtrFactory<Owner> weakFactory_{this};
};

struct WeakPtrTest : ::testing::Test {
    void SetUp() override { RunLoop::main().bindToCurrentThread(); }
    Log log;
};

} // namespace

TEST_F(WeakPtrTest, TurnsNullWhenItsOwnerGoesAndConvertsToABase) {
    auto owner = std::make_unique<Owner>("a", log);
    WeakPtr<Owner> weak = owner->weakFactory_.getWeakPtr();
    WeakPtr<Base> base = weak;
    WeakPtr<Owner> none;
    EXPECT_EQ(weak.get(), owner.get());
    EXPECT_EQ(base.get(), owner.get());
    EXPECT_FALSE(none);
    owner.reset();
    EXPECT_FALSE(weak);
    EXPECT_EQ(base.get(), nullptr);
}

// The factory is the last member, so it goes first: while the owner's other members are
// destroyed, its weak pointers are already null.
TEST_F(WeakPtrTest, IsNullWhileTheOwnersMembersAreDestroyed) {
    {
        Owner owner("a", log);
        owner.probe.owner = owner.weakFactory_.getWeakPtr();
        owner.probe.log = &log;
    }
    EXPECT_EQ(log, Log{"unreachable"});
}

TEST_F(WeakPtrTest, APostedCallRunsOnlyIfItsObjectStillLivesWithArgumentsCopiedAtPosting) {
    RunLoop& loop = RunLoop::main();
    auto kept = std::make_unique<Owner>("kept", log);
    auto dropped = std::make_unique<Owner>("dropped", log);
    std::string text = "as posted";
    loop.post(kept->weakFactory_.getWeakPtr(), &Owner::note, text);
    loop.post(dropped->weakFactory_.getWeakPtr(), &Owner::note, text);
    text = "changed after posting";
    dropped.reset();
    loop.drainTasks();
    EXPECT_EQ(log, Log{"kept: as posted"});
}

// A worker thread may carry a weak pointer and post with it; the check happens on the main
// thread when the call is due, so an object destroyed in between is not called.
TEST_F(WeakPtrTest, WorkersPostThroughWeakPointersToTheMainThread) {
    RunLoop& loop = RunLoop::main();
    auto live = std::make_unique<Owner>("live", log);
    auto gone = std::make_unique<Owner>("gone", log);
    std::thread worker(
        [&loop, a = live->weakFactory_.getWeakPtr(), b = gone->weakFactory_.getWeakPtr()] {
            loop.post(a, &Owner::note, std::string("from the worker"));
            loop.post(b, &Owner::note, std::string("from the worker"));
        });
    worker.join();
    gone.reset();
    loop.drainTasks();
    EXPECT_EQ(log, Log{"live: from the worker"});
}

TEST_F(WeakPtrTest, FollowingOneOffTheMainThreadIsAnError) {
    Owner owner("a", log);
    WeakPtr<Owner> weak = owner.weakFactory_.getWeakPtr();
    bool refused = false;
    std::thread([&] {
        try {
            (void)weak.get();
        } catch (const InternalInconsistencyException&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}
