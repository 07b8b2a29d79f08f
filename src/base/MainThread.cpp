/*
 * Holds the process-wide MainThread implementation, starting with the static inline one; install
 * swaps it.
 */
#include "base/MainThread.h"

namespace vexlo {

namespace {
InlineMainThread g_inline;
MainThread* g_current = &g_inline;
}  // namespace

MainThread& MainThread::get() { return *g_current; }

MainThread* MainThread::install(MainThread* impl) {
    MainThread* prev = g_current;
    // A null impl restores the inline implementation, so get() always has an object to return.
    g_current = impl ? impl : &g_inline;
    return prev;
}

}  // namespace vexlo
