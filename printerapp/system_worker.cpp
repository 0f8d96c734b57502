// SPDX-License-Identifier: Apache-2.0
#include "system_worker.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Worker {
    std::mutex mutex;
    std::vector<std::function<void(pappl_system_t*)>> tasks;
    bool started = false;
};

Worker& worker() {
    static Worker w;
    return w;
}

// Waits for the system to run, then does the tasks every second until it
// shuts down; from then on it no longer touches the system, which the main
// loop deletes once its own shutdown (jobs stopped, state saved) is done.
void run(pappl_system_t* system) {
    using namespace std::chrono_literals;
    // PAPPL 1.3 counts a system that does not run yet as shut down.
    while (!papplSystemIsRunning(system)) std::this_thread::sleep_for(100ms);
    while (papplSystemIsRunning(system) && !papplSystemIsShutdown(system)) {
        std::vector<std::function<void(pappl_system_t*)>> tasks;
        {
            std::lock_guard<std::mutex> lock(worker().mutex);
            tasks = worker().tasks;
        }
        for (const auto& task : tasks) {
            if (papplSystemIsShutdown(system)) return;
            task(system);
        }
        std::this_thread::sleep_for(1s);
    }
}

}  // namespace

void every_second(pappl_system_t* system, std::function<void(pappl_system_t*)> task) {
    std::lock_guard<std::mutex> lock(worker().mutex);
    worker().tasks.push_back(std::move(task));
    if (!worker().started) {
        worker().started = true;
        std::thread(run, system).detach();
    }
}
