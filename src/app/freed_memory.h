// Giving the memory a conversion freed back to the system. An engine frees
// nearly all it used when its task ends, but the C library keeps freed
// space for later use: in the arena of each thread that used it (every
// worker and codec thread has one) and, once a few large pictures were
// freed, in the arenas for good, as it then serves large blocks from them
// too. The window's resident size would stay near the sum of every arena's
// peak, however little it still uses.
#pragma once

namespace ombrel {

// Keeps the C library's thresholds for large blocks where they are instead
// of raising them as large blocks are freed: a block of 128 KiB or more (a
// picture, a large packet) is mapped on its own and unmapped when freed,
// and the free end of an arena goes back to the system at once.
// Process-wide; once is enough, more does no harm.
void KeepLargeBlocksReturnable();

// Gives the free pages of every arena back to the system; what is in use
// stays as it is. Takes each arena's lock in turn, briefly.
void ReturnFreedMemory();

}  // namespace ombrel
