#pragma once

// How the process's memory allocator is set up.

namespace platform {

// Makes every large block (1 MiB and more) a mapping of its own, given back
// to the system as soon as it is freed. glibc's allocator otherwise raises
// that threshold to the largest block freed so far (up to 32 MiB), so after
// a paste of megabytes (the clipboard's text, read whole, as bytes and as a
// QString) the next such blocks come from the heap and stay in the
// process: tens of MB. Call it first thing in main(), before any thread
// starts. Does nothing off glibc.
void GiveLargeBlocksBack();

} // namespace platform
