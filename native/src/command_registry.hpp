// The program's own commands, reached by their bare names from local pages.
#pragma once

#include "trellis/shell.hpp"

namespace vireon {

class CommandRegistry {
 public:
  // Answers a call to one of the program's commands and returns true; returns false and leaves
  // the call untouched for any other name.
  bool dispatch(trellis::CommandCall& call) const;
};

}  // namespace vireon
