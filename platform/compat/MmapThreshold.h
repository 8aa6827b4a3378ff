#pragma once

// glibc's allocator raises its mapping threshold to the largest block freed
// so far (up to 32 MiB on 64 bits): a block above the threshold is a mapping
// of its own, given back when freed, one below it comes from the heap and
// stays in the process. A paste of megabytes (the clipboard's text read
// whole, as bytes and as a QString) frees such blocks, and the next ones of
// that size then stay. Measured with the paste benchmark (bench/README.md,
// "A paste of megabytes"): after a 10 MB paste the program stayed at
// 68.9 MB; with the threshold fixed at 1 MiB it comes back to about its idle
// size (under 34 MB). It can go when the program no longer frees blocks of megabytes,
// or if glibc stops moving the threshold (see mallopt(3), M_MMAP_THRESHOLD).

namespace platform {

// Makes every large block (1 MiB and more) a mapping of its own, given back
// to the system as soon as it is freed; fixing the threshold also turns its
// raising off. Call it first thing in main(), before any thread starts. Does
// nothing off glibc.
void GiveLargeBlocksBack();

} // namespace platform
