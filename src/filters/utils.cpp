#include "filters/utils.hpp"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sys/thread_stacks.hpp"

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

namespace {

// Band is one worker's share of a parallelize call and what it reports back.
struct Band {
    const std::function<void(int64_t, int64_t)>* fn;
    int64_t first;
    int64_t end;
    std::mutex* mutex;
    std::condition_variable* finished;
    int64_t* pending;
};

void runBand(const Band& band) {
    (*band.fn)(band.first, band.end);
    std::lock_guard lock(*band.mutex);
    --*band.pending;
    band.finished->notify_one();
}

void* bandThread(void* band) {
    runBand(*static_cast<const Band*>(band));
    return nullptr;
}

// startOn starts a thread that runs band on stack; false when none can be had.
bool startOn(const ThreadStack& stack, Band& band, pthread_t& thread) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    bool started = ::pthread_attr_setstack(&attributes, stack.base, stack.size) == 0 &&
                   ::pthread_create(&thread, &attributes, bandThread, &band) == 0;
    ::pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

void parallelizeBands(int64_t bands, int64_t start, int64_t stop,
                      const std::function<void(int64_t, int64_t)>& fn) {
    std::mutex mutex;
    std::condition_variable finished;
    int64_t pending = 0;
    std::vector<Band> work;
    splitRange(start, stop, bands, [&](int64_t pstart, int64_t pstop) {
        work.push_back({&fn, pstart, pstop, &mutex, &finished, &pending});
    });
    if (work.empty()) return;

    // The workers run on lent stacks, so starting them maps nothing. A stack is lent again
    // only once its thread is joined, which the lease outlives.
    StackLease lease(work.size());
    std::vector<pthread_t> threads;
    threads.reserve(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) {
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        pthread_t thread;
        if (i < lease.stacks().size() && startOn(lease.stacks()[i], work[i], thread)) {
            threads.push_back(thread);
        } else {
            // No thread to be had (a process or memory limit): the band still has to be
            // drawn, so the calling thread draws it.
            runBand(work[i]);
        }
    }
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return pending == 0; });
    }
    for (pthread_t thread : threads) ::pthread_join(thread, nullptr);
}

std::unique_ptr<StraightRGBA64Image> createTempImage(Rect r) {
    return std::make_unique<StraightRGBA64Image>(r);
}

}  // namespace walltint
