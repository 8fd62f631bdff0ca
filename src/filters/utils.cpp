#include "filters/utils.hpp"

#include <sched.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace walltint {

int64_t availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // More processors than a cpu_set_t holds: fall back to the machine's count.
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

int64_t maxBands(bool enabled) {
    return enabled ? availableProcessors() : 1;
}

void parallelize(bool enabled, int64_t start, int64_t stop,
                 const std::function<void(int64_t, int64_t)>& fn) {
    parallelizeBands(maxBands(enabled), start, stop, fn);
}

void parallelizeBands(int64_t bands, int64_t start, int64_t stop,
                      const std::function<void(int64_t, int64_t)>& fn) {
    std::mutex mutex;
    std::condition_variable finished;
    int64_t pending = 0;
    auto bandDone = [&] {
        std::lock_guard lock(mutex);
        --pending;
        finished.notify_one();
    };

    // Declared after the counter, so the workers are joined before it goes away.
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(std::clamp<int64_t>(stop - start, 0, bands)));
    splitRange(start, stop, bands, [&](int64_t pstart, int64_t pstop) {
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        try {
            workers.emplace_back([&, pstart, pstop] {
                fn(pstart, pstop);
                bandDone();
            });
        } catch (const std::exception&) {
            // No thread to be had (a process or memory limit: std::system_error, or
            // std::bad_alloc for the thread's own state): the band still has to be drawn, so
            // the calling thread draws it.
            fn(pstart, pstop);
            bandDone();
        }
    });

    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return pending == 0; });
}

std::unique_ptr<StraightRGBA64Image> createTempImage(Rect r) {
    return std::make_unique<StraightRGBA64Image>(r);
}

}  // namespace walltint
