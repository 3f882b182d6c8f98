#pragma once

namespace quillory {

// True when the arguments name one of the command line's own options (--compile, --output,
// --encoding, --help, --version and their short forms) before any "--"; everything else is the
// window's.
bool WantsCommandLine(int argc, char* argv[]);

// Descriptors 0 to 2 that are closed when the program starts are held on /dev/null, so that no
// file opened later (Qt's own event descriptor among them) takes their numbers and gets what was
// meant for the stream; the command line then says that standard output is closed rather than
// write the map text anywhere else. Call it first, before anything opens a file.
void HoldClosedStandardStreams();

// Runs the command line with no window and no display: compiles a map text file from another, or
// prints the help or the version. Returns the exit status: 0 on success, 1 when a file cannot be
// read or written, 2 on a usage error.
int RunCommandLine(int argc, char* argv[]);

}  // namespace quillory
