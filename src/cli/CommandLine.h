#pragma once

namespace quillory {

// True when the arguments name one of the command line's own options (--compile, --output,
// --help, --version and their short forms) before any "--"; everything else is the window's.
bool WantsCommandLine(int argc, char* argv[]);

// Runs the command line with no window and no display: compiles a map text file from another, or
// prints the help or the version. Returns the exit status: 0 on success, 1 when a file cannot be
// read or written, 2 on a usage error.
int RunCommandLine(int argc, char* argv[]);

}  // namespace quillory
