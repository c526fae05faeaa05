// The one way the program ends on an error it cannot recover from: the fixed short
// message on standard error, then a non-zero exit. Nothing is flushed or saved on the way.
#pragma once
#include <string_view>

namespace base::fatal {

[[noreturn]] void fatal(std::string_view message);

}  // namespace base::fatal
