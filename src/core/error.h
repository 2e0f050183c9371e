// Errors are values: one closed enum for the whole system; errorName() gives the name that a
// failing command prints ("error: FileNotFound").
#pragma once
#include <string_view>

#include "core/error_list.h"

namespace core {

enum class Error : unsigned short {
#define OBR_ERROR_ENUM(name) name,
    OBR_ERRORS(OBR_ERROR_ENUM)
#undef OBR_ERROR_ENUM
};

std::string_view errorName(Error e);

}  // namespace core

// Every namespace names errors as Error::X.
using Error = core::Error;
using core::errorName;
