#pragma once

// A process-wide value that one thread replaces while others read it. Every value is immutable
// once published, so a reader holds one whole value for as long as it keeps the pointer, never
// a mix of the old and the new one.

#include <atomic>
#include <memory>
#include <utility>

namespace vp {

template <class T>
class AtomicSnapshot {
public:
    explicit AtomicSnapshot(T initial) : value_(std::make_shared<const T>(std::move(initial))) {}
    AtomicSnapshot(const AtomicSnapshot&) = delete;
    AtomicSnapshot& operator=(const AtomicSnapshot&) = delete;

    // The value in force; it stays valid and unchanged while the pointer is held.
    std::shared_ptr<const T> load() const { return value_.load(std::memory_order_acquire); }

    // Puts a new value in force. Readers see either the one before or this one, whole.
    void publish(T value) { value_.store(std::make_shared<const T>(std::move(value)), std::memory_order_release); }

    // Puts a new value in force and returns the one it replaced.
    std::shared_ptr<const T> exchange(T value)
    {
        return value_.exchange(std::make_shared<const T>(std::move(value)), std::memory_order_acq_rel);
    }

private:
    std::atomic<std::shared_ptr<const T>> value_;
};

} // namespace vp
