#include "base/MainThread.h"

#include <cassert>

namespace vexlo {

namespace {
InlineMainThread g_inline;
MainThread* g_current = &g_inline;
}  // namespace

MainThread& MainThread::get() { return *g_current; }

void MainThread::assertMain() { assert(g_current->isMainThread() && "main-thread code called from another thread"); }

MainThread* MainThread::install(MainThread* impl) {
    MainThread* prev = g_current;
    g_current = impl ? impl : &g_inline;
    return prev;
}

}  // namespace vexlo
