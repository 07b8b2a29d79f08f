#pragma once
// Makes the calling thread's character set UTF-8 for as long as it lives, so
// libarchive hands out entry names as UTF-8 whatever the process locale is.
#include <locale.h>

namespace vexlo {

class ThreadUtf8Locale {
public:
    ThreadUtf8Locale();
    ~ThreadUtf8Locale();
    ThreadUtf8Locale(const ThreadUtf8Locale&) = delete;
    ThreadUtf8Locale& operator=(const ThreadUtf8Locale&) = delete;

private:
    locale_t loc_;
    locale_t old_;
};

}  // namespace vexlo
