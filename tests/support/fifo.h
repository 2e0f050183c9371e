// Named pipes for tests of readers that must refuse one rather than wait on it for a writer.
#pragma once
#include <filesystem>
#include <functional>
#include <vector>

namespace test_support {

// Makes the named pipe `file`; throws std::system_error when it can't, which fails the test.
void makeFifo(const std::filesystem::path& file);

// Runs `call` and gives whether it came back within a few seconds. When it hangs, each of `fifos`
// is opened for writing until the call returns, so that a reader waiting on one is let go and the
// test fails instead of hanging.
bool returnsWithoutWaitingOn(const std::vector<std::filesystem::path>& fifos, const std::function<void()>& call);

}  // namespace test_support
