// How the converter's heap is set up before any work: the buffers of a
// conversion (the file read whole, colour counts, deflate pieces, rows) are
// tens of megabytes that are freed and asked for again within one job.
#pragma once

// Every thread's allocations from one heap that is never handed back to the
// system while the process runs, reserved ahead and backed by transparent
// huge pages where the system offers them on request: a buffer freed by one
// step is reused by the next without fresh page faults, and new pages
// arrive 2 MB at a time instead of 4 KB. Call once, first thing in main,
// before any other thread exists. Does nothing where the C library is not
// glibc or malloc is replaced (sanitizers), or under an address-space bound.
void PrepareProcessHeap();
