// A fault of the codec's own making, never of its input: the packer's path disagreeing with
// its parse, say. Thrown apart from std::bad_alloc so that callers report it as what it is.
#pragma once

#include <stdexcept>

namespace norvak {

class InternalFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace norvak
