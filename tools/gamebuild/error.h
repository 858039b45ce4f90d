// The one error type of the game tools: a message meant for the person running them.
#pragma once

#include <stdexcept>
#include <string>

namespace gb {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace gb
