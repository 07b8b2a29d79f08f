/*
 * Installs a C.UTF-8 character-type locale for the calling thread and restores the previous one on
 * destruction; if it cannot be created, nothing changes.
 */
#include "codec/rar/ThreadUtf8Locale.h"

namespace vexlo {

ThreadUtf8Locale::ThreadUtf8Locale()
    : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))), old_(static_cast<locale_t>(nullptr)) {
    if (loc_) old_ = uselocale(loc_);
}

ThreadUtf8Locale::~ThreadUtf8Locale() {
    if (!loc_) return;
    uselocale(old_);
    freelocale(loc_);
}

}  // namespace vexlo
