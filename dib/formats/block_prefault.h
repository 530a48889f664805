// Pages of a fresh pixel block faulted in ahead of their first write, by a
// thread that would otherwise wait: under a hypervisor the first touch of
// memory the host has not backed yet costs up to a few milliseconds a
// megabyte, and a thread writing the block would pay it itself.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the pages holding Length bytes from First present and writable
// without changing a byte. Safe while other threads write the same bytes.
// False where the system cannot do it (a kernel before 5.14).
bool PrefaultBlock(uint8_t* First, size_t Length);
