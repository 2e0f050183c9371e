#include "core/error.h"

namespace core {

std::string_view errorName(Error e) {
    switch (e) {
#define OBR_ERROR_CASE(name) \
    case Error::name:        \
        return #name;
        OBR_ERRORS(OBR_ERROR_CASE)
#undef OBR_ERROR_CASE
    }
    return "UnknownError";
}

}  // namespace core
