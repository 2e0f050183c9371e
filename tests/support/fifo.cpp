#include "support/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "support/bounded_wait.h"

namespace test_support {

void makeFifo(const std::filesystem::path& file) {
    if (::mkfifo(file.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), file.string());
}

bool returnsWithoutWaitingOn(const std::vector<std::filesystem::path>& fifos, const std::function<void()>& call) {
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // A reader blocked in open() goes on once a writer comes; closing the writer gives it the end.
    // A call stuck elsewhere can't be let go, and the future's end waits for it: the program ends.
    Watchdog watch("the return of a call let go from its named pipes");
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        for (const std::filesystem::path& fifo : fifos) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
    }
    done.get();
    return false;
}

}  // namespace test_support
