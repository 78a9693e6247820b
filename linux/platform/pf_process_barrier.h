// A full memory barrier on every thread of the process at once, for
// protocols whose frequent side makes plain stores and loads and whose rare
// side pays for the ordering of both.
#pragma once

namespace ZPlatform {

// Registers the process for the expedited barrier; true when the kernel
// gives it (then ProcessBarrier is available for the rest of the process,
// in children forked from it too). Cheap to call again.
bool RegisterProcessBarrier();

// Returns once every other thread of the process has executed a full
// memory barrier since the call began (a thread that was not running
// passed one when it was switched out). Only after RegisterProcessBarrier
// answered true.
void ProcessBarrier();

}  // namespace ZPlatform
