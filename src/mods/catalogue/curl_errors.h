// The HTTP client's failures by our error names: one table for libcurl's results and one for its
// link parser's, so that every failure the catalogue tells apart can reach it.
#pragma once
#include "core/error.h"

namespace mods {

// A transfer's result (CURLcode), with the system's error number behind a failed connection.
Error curlError(int code, long os_errno);
// A link parser's result (CURLUcode).
Error curlUrlError(int code);

}  // namespace mods
