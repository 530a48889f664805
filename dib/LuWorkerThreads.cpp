/*
 * Keeps a worker count for each thread, 1 by default; a TLuWorkerThreads sets it, clamped to
 * 1..256, and restores the previous value when destroyed, so nested scopes unwind in order.
 */
#include "palettra/LuWorkerThreads.h"

#include <algorithm>

namespace {

thread_local int tWorkers = 1;

}  // namespace

int LuWorkerThreads() { return tWorkers; }

TLuWorkerThreads::TLuWorkerThreads(int Count) : FPrevious(tWorkers) { tWorkers = std::clamp(Count, 1, 256); }

TLuWorkerThreads::~TLuWorkerThreads() { tWorkers = FPrevious; }
