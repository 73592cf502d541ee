#pragma once

namespace quor {

// Builds and runs the whole program; returns the process exit code.
int run(int argc, char** argv);

}  // namespace quor
