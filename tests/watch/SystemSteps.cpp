#include "SystemSteps.h"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <utility>

// The names are the linker's: --wrap=NAME sends the calls of NAME to
// __wrap_NAME, and __real_NAME to the system's own.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
int __real_lstat(const char* path, struct stat* info);
int __real_poll(pollfd* fds, nfds_t count, int timeoutMs);
int __wrap_lstat(const char* path, struct stat* info);
int __wrap_poll(pollfd* fds, nfds_t count, int timeoutMs);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

std::mutex lock;
StepPoint armedPoint = StepPoint::BeforeLstat;
std::string armedSuffix;
std::function<void()> armedStep;
bool made = false;

bool EndsIn(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The step, taken from its place if it is due at this point; it is made
// outside the lock, since it calls the system too.
std::function<void()> TakeStep(StepPoint point, const char* path)
{
    std::lock_guard<std::mutex> hold(lock);
    if (!armedStep || armedPoint != point
        || (point != StepPoint::AfterPollTimesOut && !EndsIn(path, armedSuffix))) {
        return {};
    }
    made = true;
    return std::exchange(armedStep, nullptr);
}

void Make(const std::function<void()>& step)
{
    if (step) {
        step();
    }
}

} // namespace

void StepAt(StepPoint point, const std::string& suffix, std::function<void()> step)
{
    std::lock_guard<std::mutex> hold(lock);
    armedPoint = point;
    armedSuffix = suffix;
    armedStep = std::move(step);
    made = false;
}

bool StepMade()
{
    std::lock_guard<std::mutex> hold(lock);
    armedStep = nullptr;
    return made;
}

// NOLINTBEGIN(bugprone-reserved-identifier)
int __wrap_lstat(const char* path, struct stat* info)
{
    Make(TakeStep(StepPoint::BeforeLstat, path));
    const int result = __real_lstat(path, info);
    if (result != 0) {
        const int error = errno; // what the caller is told, whatever the step does
        Make(TakeStep(StepPoint::AfterLstatFindsNothing, path));
        errno = error;
    }
    return result;
}

int __wrap_poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    const int result = __real_poll(fds, count, timeoutMs);
    if (result == 0) {
        Make(TakeStep(StepPoint::AfterPollTimesOut, ""));
    }
    return result;
}
// NOLINTEND(bugprone-reserved-identifier)
