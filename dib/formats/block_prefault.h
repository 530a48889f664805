// Pages of a fresh pixel block faulted in ahead of their first write, on a
// thread that would otherwise wait: under a hypervisor the first touch of
// memory the host has not yet backed costs about 1.5 ms a megabyte, as much
// as inflating it, and a thread writing the block would pay it itself.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes Length bytes from First (inside one pixel block) present and
// writable without changing a byte, a huge page's worth at a time, from the
// end down when Downward (the order a bottom-up record's rows are written
// in). Safe while other threads write the same bytes. Does nothing where the
// system cannot do it.
void PrefaultBlock(uint8_t* First, size_t Length, bool Downward = false);
