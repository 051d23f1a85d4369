#pragma once
// One instance per process of a controller or of a service's state, made on
// first use, and the registry through which tests put all of them back to their
// first condition with one call.
//
//     class ServersController : public SharedInstance<ServersController> {
//         friend SharedInstance<ServersController>; // when the constructor is private
//         ...
//     };
//
// gives ServersController::shared(), hasShared() and resetSharedForTesting().
// If the type has a `start()`, it runs once the new instance is shared (outside
// the lock, so it may ask for shared() itself). A constructor must not ask for
// its own type's shared().

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

namespace pane {

enum class SharedLifetime {
    // A reset drops the instance and the next use makes a new one; work that
    // holds the instance (a task with its shared_ptr) keeps it past the reset.
    dropped,
    // Made at a fixed address, which a reset makes anew at once, so references
    // taken earlier stay good: for state read from any thread and tables that
    // callers hold on to.
    kept,
};

namespace shared_instances {

using Reset = void (*)();

// An instance enters when it is made, with how to reset it; a dropped one
// leaves when it goes, a kept one stays.
void enter(Reset reset, bool stays);
void leave(Reset reset);

// Resets every instance and registered state, newest first (an instance is
// usually made by the ones made after it, which may use it until they go); an
// instance made meanwhile, by a destructor that asked for it, is dropped too.
void resetAllForTesting();

} // namespace shared_instances

// State that is not an instance (a type's static members) but resets with them:
// one namespace-scope object of this type registers it when the program starts.
class SharedStateReset {
public:
    explicit SharedStateReset(shared_instances::Reset reset) { shared_instances::enter(reset, true); }
};

template <typename T, SharedLifetime lifetime = SharedLifetime::dropped> class SharedInstance {
public:
    static T& shared() {
        auto& slot = theSlot();
        std::unique_lock lock(slot.mutex);
        if (slot.get())
            return *slot.get();
        T& made = slot.make();
        shared_instances::enter(&SharedInstance::resetSharedForTesting, lifetime == SharedLifetime::kept);
        lock.unlock();
        started(made);
        return made;
    }

    static bool hasShared() {
        auto& slot = theSlot();
        std::lock_guard lock(slot.mutex);
        return slot.get() != nullptr;
    }

    // Drops the instance, or makes a kept one anew (tests start from a fresh
    // process state).
    static void resetSharedForTesting() {
        auto& slot = theSlot();
        if constexpr (lifetime == SharedLifetime::dropped) {
            std::shared_ptr<T> going;
            {
                std::lock_guard lock(slot.mutex);
                going = std::move(slot.instance);
                shared_instances::leave(&SharedInstance::resetSharedForTesting);
            }
            // The destructor runs here, outside the lock.
        } else {
            std::unique_lock lock(slot.mutex);
            if (!slot.get())
                return;
            slot.destroy();
            T& made = slot.make();
            lock.unlock();
            started(made);
        }
    }

protected:
    SharedInstance() = default;
    ~SharedInstance() = default;

private:
    struct DroppedSlot {
        std::mutex mutex;
        std::shared_ptr<T> instance;
        T* get() const { return instance.get(); }
        T& make() {
            instance = std::shared_ptr<T>(SharedInstance::makeNew(nullptr));
            return *instance;
        }
    };
    struct KeptSlot {
        std::mutex mutex;
        alignas(T) std::byte storage[sizeof(T)];
        T* object = nullptr;
        T* get() const { return object; }
        T& make() {
            object = SharedInstance::makeNew(storage);
            return *object;
        }
        void destroy() {
            SharedInstance::destroyKept(object);
            object = nullptr;
        }
        KeptSlot() = default;
        KeptSlot(const KeptSlot&) = delete;
        KeptSlot& operator=(const KeptSlot&) = delete;
        ~KeptSlot() {
            if (object)
                destroy();
        }
    };
    using Slot = std::conditional_t<lifetime == SharedLifetime::kept, KeptSlot, DroppedSlot>;

    static Slot& theSlot() {
        static Slot slot;
        return slot;
    }
    // Here rather than in the slots, so that the friendship T grants this class
    // is what reaches a private constructor, destructor or start().
    static T* makeNew(std::byte* storage) { return storage ? new (storage) T() : new T(); }
    static void destroyKept(T* object) { object->~T(); }
    static void started(T& made) {
        if constexpr (requires(T & instance) { instance.start(); })
            made.start();
    }
};

template <typename T> using KeptSharedInstance = SharedInstance<T, SharedLifetime::kept>;

} // namespace pane
