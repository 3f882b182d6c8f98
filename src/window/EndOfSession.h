#pragma once

namespace quillory {

// The signals that end a program with a session or a terminal (SIGTERM, SIGHUP, SIGINT) make the
// program quit through its event loop, as Exit does, so that what quitting keeps is kept. Call
// once, after the application object is made.
void QuitOnEndOfSession();

}  // namespace quillory
